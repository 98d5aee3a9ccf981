// A new file beside a target that no one sees until it is committed, and
// then appears in the target's place whole, replacing what was there in one
// step. Until then the target is untouched, whatever happens to the process.
#ifndef VEXIL_TOOL_IMAGE_TEMPORARY_FILE_H
#define VEXIL_TOOL_IMAGE_TEMPORARY_FILE_H

#include <string>

namespace vexil::host {

// An unnamed file (O_TMPFILE) in the target's directory, linked in by
// commit(); the kernel frees it if the process ends first, by any signal.
// Where the file system has no unnamed files: a named temporary file beside
// the target (its name cut to fit the directory's name limit) that SIGINT,
// SIGTERM and SIGHUP remove, as does the destructor when nothing was committed.
class TemporaryFile {
public:
    // A RuntimeError naming the target's directory when it is missing or
    // refuses new files, or the target when it is a directory: found before
    // any work is done.
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Where the contents go, from the start of the file; open for reading
    // too, for a writer that fills in a text after the pixels.
    int descriptor() const { return fd_; }
    // True for the unnamed kind.
    bool unnamed() const { return named_.empty(); }

    // Flushes the contents to the disk and puts the file at the target with
    // the permissions a new file gets. A RuntimeError naming the target when
    // that fails; the target is then as it was.
    void commit();

private:
    void linkUnnamed();
    void renameNamed();

    std::string target_;
    std::string directory_;
    std::string named_;  // the named kind's path; empty for the unnamed kind
    int fd_ = -1;
    bool committed_ = false;
};

// A name for a file beside the target: the target's own name, shortened
// where needed so that with suffix appended it fits limit bytes, without
// cutting a UTF-8 sequence.
std::string besideName(const std::string& targetName, const std::string& suffix, long limit);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_TEMPORARY_FILE_H

/*
 * Writes an output out of sight and puts it at its target in one step. The constructor tries an
 * unnamed file in the target's directory and falls back to a mkostemp file beside the target;
 * named_ stays empty for the first kind, and commit() and the destructor branch on that. A name
 * that exists on disk before the target is replaced is registered with removeOnSignal, with
 * signals held from before its creation until then. The caller writes through descriptor() and
 * then calls commit(); without it the target is left alone.
 */
#include "tool/image/TemporaryFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tool/base/Errors.h"
#include "tool/image/RemoveOnSignal.h"

namespace vexil::host {

namespace {

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inDirectory(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// pathconf gives -1 both for an error and for no fixed limit; either way NAME_MAX serves.
long nameLimit(const std::string& directory) {
    const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The mode a new file gets: 0666 less the umask.
mode_t newFileMode() {
    // The umask can only be read by setting it, so it is set to 0 and put straight back. A mask of
    // 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Signals held back on this thread while a named file comes into being and
// its removal is arranged, so that none falls between the two.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    // Restores the mask found on entry instead of unblocking the three, so a signal the caller had
    // blocked stays blocked. One that arrived meanwhile is delivered here.
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t before_;
};

[[noreturn]] void refused(const std::string& directory, int error) {
    throw RuntimeError("output directory " + directory + " is not writable: " + std::strerror(error));
}

}  // namespace

std::string besideName(const std::string& targetName, const std::string& suffix, long limit) {
    // With a limit of 255 and a 13-byte suffix, 242 bytes are left, so a 250-byte name is cut
    // there. If targetName[keep], the first byte dropped, is a UTF-8 continuation byte, the cut
    // moves back to the start of that character. With no room at all the suffix stands alone.
    const long room = limit - static_cast<long>(suffix.size());
    std::size_t keep = targetName.size();
    if (room < static_cast<long>(keep)) {
        keep = room > 0 ? static_cast<std::size_t>(room) : 0;
        while (keep > 0 && (static_cast<unsigned char>(targetName[keep]) & 0xC0) == 0x80) --keep;
    }
    return targetName.substr(0, keep) + suffix;
}

TemporaryFile::TemporaryFile(const std::string& target) : target_(target), directory_(directoryOf(target)) {
    struct stat info;
    if (::stat(directory_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw RuntimeError("output directory " + directory_ + " does not exist");
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw RuntimeError("output " + target + " is a directory; expected a file name");

    // The kernel takes the umask off 0666 here, so linkUnnamed needs no fchmod. O_EXCL must stay
    // out: with O_TMPFILE it would forbid linking the file in later.
    fd_ = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        // commit() links the file through its /proc/self/fd entry.
        if (::access(descriptorPath(fd_).c_str(), F_OK) == 0) return;
        ::close(fd_);
        fd_ = -1;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        // EISDIR and EINVAL: a kernel or C library without O_TMPFILE.
        refused(directory_, errno);
    }

    // mkostemp needs the six X at the very end and overwrites them in place, hence the suffix
    // placed last and the writable, NUL-terminated copy.
    const std::string pattern =
        inDirectory(directory_, besideName(nameOf(target), ".vexil-XXXXXX", nameLimit(directory_)));
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Held to the end of the constructor, past removeOnSignal. After namingFile() each way out
    // calls either namedFile(), when no file came to be, or removeOnSignal().
    const HeldSignals held;
    namingFile();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        namedFile();
        refused(directory_, error);
    }
    named_ = name.data();
    removeOnSignal(named_);
}

// The unlink comes before keepOnSignal, so a signal between the two still finds the name
// registered. After a commit named_ has been renamed away and must not be unlinked.
TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!unnamed() && !committed_) ::unlink(named_.c_str());
    if (!unnamed()) keepOnSignal();
}

// The fsync comes first, so the target is never replaced by contents that failed to reach the
// disk. If a step throws, committed_ stays false and the destructor discards the file.
void TemporaryFile::commit() {
    if (::fsync(fd_) != 0) throw RuntimeError("cannot write " + target_ + ": " + std::strerror(errno));
    if (unnamed())
        linkUnnamed();
    else
        renameNamed();
    committed_ = true;
}

// The mode is set before the rename, so the target never shows up with mkostemp's 0600.
void TemporaryFile::renameNamed() {
    // mkostemp made the file private; the image gets the usual permissions.
    if (::fchmod(fd_, newFileMode()) != 0 || ::rename(named_.c_str(), target_.c_str()) != 0)
        throw RuntimeError("cannot write " + target_ + ": " + std::strerror(errno));
}

void TemporaryFile::linkUnnamed() {
    // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is what links the open file itself.
    // linkat never replaces an existing name, so this direct way works only for a new target.
    const std::string source = descriptorPath(fd_);
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    if (errno != EEXIST) throw RuntimeError("cannot write " + target_ + ": " + std::strerror(errno));

    // An existing target is replaced in one step: the file is linked under a
    // name of its own beside it and renamed over it.
    std::random_device random;
    const long limit = nameLimit(directory_);
    // Only a name already taken leads to another try; any other error ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".vexil-%08x", static_cast<unsigned>(random()));
        const std::string name = inDirectory(directory_, besideName(nameOf(target_), suffix, limit));
        {
            const HeldSignals held;
            namingFile();
            if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                const int error = errno;
                namedFile();
                if (error == EEXIST) continue;
                throw RuntimeError("cannot write " + target_ + ": " + std::strerror(error));
            }
            removeOnSignal(name);
        }
        // errno is copied before unlink can change it. Renamed or unlinked, the temporary name is
        // done with before keepOnSignal is called.
        const bool renamed = ::rename(name.c_str(), target_.c_str()) == 0;
        const int error = errno;
        if (!renamed) ::unlink(name.c_str());
        keepOnSignal();
        if (!renamed) throw RuntimeError("cannot write " + target_ + ": " + std::strerror(error));
        return;
    }
    throw RuntimeError("cannot write " + target_ + ": no free name beside it");
}

}  // namespace vexil::host

/*
 * Refuses a command whose output would replace one of its inputs, comparing each input by its
 * normalised path and by the file it reaches on disk. It throws at the first match and returns
 * silently when there is none.
 */
#include "tool/image/SameFile.h"

#include <sys/stat.h>

#include <filesystem>

#include "tool/base/Errors.h"

namespace vexil::host {

void checkOutputIsNoInput(const std::string& command, const std::string& output,
                          const std::vector<std::string>& inputs) {
    const std::filesystem::path plain = std::filesystem::path(output).lexically_normal();
    struct stat out {};
    const bool exists = ::stat(output.c_str(), &out) == 0;
    for (const std::string& input : inputs) {
        struct stat in {};
        const bool samePath = std::filesystem::path(input).lexically_normal() == plain;
        // An inode number is unique only within its device, so both must agree.
        const bool sameFile = exists && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
        if (samePath || sameFile)
            throw UsageError(command + " -o " + output + " is its input " + input +
                             (samePath ? "" : " (the same file by another name)") +
                             ", which writing it would replace; write the output elsewhere");
    }
}

}  // namespace vexil::host

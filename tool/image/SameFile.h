// Whether an output would land on one of a command's inputs: a stitch or a
// difference image written over a file it reads would lose that file.
#ifndef VEXIL_TOOL_IMAGE_SAME_FILE_H
#define VEXIL_TOOL_IMAGE_SAME_FILE_H

#include <string>
#include <vector>

namespace vexil::host {

// A UsageError ("COMMAND -o OUTPUT is its input INPUT...") when output names
// one of inputs: the same path once made plain ("./a.exr" is "a.exr"), or,
// for files that exist, the same file through another name (a hard link, a
// symbolic link, a linked folder), as their device and inode say.
void checkOutputIsNoInput(const std::string& command, const std::string& output,
                          const std::vector<std::string>& inputs);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_SAME_FILE_H

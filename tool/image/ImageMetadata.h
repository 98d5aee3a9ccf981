// The text attributes of an image file: an OpenEXR header's string attributes,
// a PNG's text chunks (tEXt, zTXt and iTXt, before and after the image data).
#ifndef VEXIL_TOOL_IMAGE_IMAGE_METADATA_H
#define VEXIL_TOOL_IMAGE_IMAGE_METADATA_H

#include <string>
#include <utility>
#include <vector>

namespace vexil::host {

// Name and text of each attribute, in the file's order; a RuntimeError when
// the file cannot be read, a UsageError for an extension other than .png or .exr.
std::vector<std::pair<std::string, std::string>> readImageAttributes(const std::string& path);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_IMAGE_METADATA_H

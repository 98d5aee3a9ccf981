// The digest of the pixels that an image file holds, as it stores them
// (PixelsDigest.h), read through every one of them: what a finished output
// must still decode to before --skip-existing takes it for done.
#ifndef VEXIL_TOOL_IMAGE_STORED_PIXELS_H
#define VEXIL_TOOL_IMAGE_STORED_PIXELS_H

#include <string>

namespace vexil::host {

// The digest of path's stored pixels. A RuntimeError naming path when they
// cannot be read (a file cut short, a damaged chunk or block) or are not
// stored as the tool stores them: a PNG of RGB 8- or 16-bit samples, not
// interlaced; an OpenEXR file whose R, G and B are all floats or all halves.
// It reads a band of rows at a time, so a big file costs no more memory
// than a small one.
std::string storedPixelsDigest(const std::string& path);
// The same of the OpenEXR file open for reading on fd, which messages call
// name: what a writer of lossy samples digests once they are written.
std::string storedExrDigest(int fd, const std::string& name);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_STORED_PIXELS_H

// Images on disk: PNG (8-bit, values clamped to [0, 1]) through libpng and
// OpenEXR (32-bit float, values as they are).
#ifndef VEXIL_HOST_IMAGE_FILE_H
#define VEXIL_HOST_IMAGE_FILE_H

#include <string>

#include "host/Image.h"

namespace vexil::host {

enum class ImageFormat { Png, Exr };

// The format that path's extension names; a UsageError for any other.
ImageFormat formatOf(const std::string& path);

// A file that will replace path whole or not at all: a temporary file beside
// it, made at once (so that an unwritable place is found before any work),
// renamed over path by commit() and removed if it is never committed.
class PendingFile {
public:
    explicit PendingFile(const std::string& path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Writes image into the temporary file and renames it over the target.
    void commit(const Image& image);

private:
    std::string path_;
    std::string temporary_;
    ImageFormat format_;
    bool committed_ = false;
};

// The bytes that a file of that format holds for image, in memory: the one
// encoder behind PendingFile::commit, for callers that send images elsewhere.
// A RuntimeError when the image cannot be encoded.
std::string encodeImage(const Image& image, ImageFormat format);

// Reads a PNG (as values / 255) or an OpenEXR file; a RuntimeError when it
// cannot be read.
Image readImage(const std::string& path);

}  // namespace vexil::host

#endif  // VEXIL_HOST_IMAGE_FILE_H

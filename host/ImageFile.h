// Images on disk: PNG (8 or 16 bits, clamped, sRGB-encoded or linear data)
// through libpng and OpenEXR (32-bit float, values as they are).
#ifndef VEXIL_HOST_IMAGE_FILE_H
#define VEXIL_HOST_IMAGE_FILE_H

#include <string>

#include "host/Image.h"
#include "host/ImageLabels.h"
#include "host/TemporaryFile.h"

namespace vexil::host {

enum class ImageFormat { Png, Exr };

// How a PNG holds the linear values: display-referred by default (the sRGB
// encoding, tagged with an sRGB chunk), or as data with --linear (the values
// themselves, tagged with a gAMA of 1.0); in 8 or 16 bits. EXR is always the
// linear floats.
struct PngEncoding {
    int depth = 8;
    bool linear = false;
};

// The format that path's extension names; a UsageError for any other.
ImageFormat formatOf(const std::string& path);

// A UsageError unless the depth is 8 or 16, and a PNG encoding other than the
// default goes with a PNG output.
void checkPngEncoding(const PngEncoding& encoding, const std::string& output);

// An image file that will replace path whole or not at all: a file no one
// sees, made at once (so that an unwritable place is found before any work),
// written and put in path's place by commit(), and gone if never committed.
class PendingFile {
public:
    explicit PendingFile(const std::string& path);

    // Writes image and puts the file at path; a RuntimeError naming path
    // when that fails, and path is then as it was. Labels, when there are
    // any, go into the header (none: the file is as it always was).
    void commit(const Image& image, const PngEncoding& encoding = {}, const ImageLabels& labels = {});

private:
    std::string path_;
    ImageFormat format_;
    TemporaryFile file_;
};

// The bytes that a file of that format holds for image, in memory: the one
// encoder behind PendingFile::commit, for callers that send images elsewhere.
// A RuntimeError when the image cannot be encoded.
std::string encodeImage(const Image& image, ImageFormat format, const PngEncoding& encoding = {});

// Reads a PNG (decoded to the linear values its chunks stand for) or an
// OpenEXR file; a RuntimeError when it cannot be read.
Image readImage(const std::string& path);

}  // namespace vexil::host

#endif  // VEXIL_HOST_IMAGE_FILE_H

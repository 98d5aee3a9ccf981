// What an image file says about itself besides its pixels, read from its
// header: the format, the size of the stored pixels, the window of a larger
// image they are (an OpenEXR data window, a PNG's oFFs chunk), how they are
// stored, and the named texts. The one
// reader of these for every command: a stitch checks its tiles with it, a
// farm render its finished outputs, vexil info and render --like the record.
//
// A PNG's text chunks may also stand after the image data, where a reader
// reaches them only through the pixels: they are read when the caller asks
// for them, so that a caller that needs only what the tool writes (all of it
// ahead of the pixels) stays as fast on a big file as on a small one.
#ifndef VEXIL_TOOL_IMAGE_IMAGE_HEADER_H
#define VEXIL_TOOL_IMAGE_IMAGE_HEADER_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tool/image/ImageFile.h"

namespace vexil::host {

// Which of a PNG's text chunks to read: those ahead of the image data, or
// those after it too (reading through the pixels, for an image of at most
// kMaxSide a side; beyond that, those ahead alone).
enum class PngTexts { BeforePixels, All };

// An OpenEXR channel's pixel type; None for a channel the file lacks.
enum class ExrChannelType { None, Uint, Half, Float };

// How an OpenEXR file stores the R, G and B channels.
struct ExrStorage {
    std::array<ExrChannelType, 3> rgb{ExrChannelType::None, ExrChannelType::None, ExrChannelType::None};
    // All three present and of one type.
    bool oneType() const { return rgb[0] != ExrChannelType::None && rgb[0] == rgb[1] && rgb[1] == rgb[2]; }
};

// A PNG's colour type, by the codes of its header.
enum class PngColourType { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

// A PNG's oFFs chunk as the file gives it: the image's top-left pixel in a
// larger one, in the unit it names (0: pixels, 1: micrometres).
struct PngOffset {
    std::int32_t x = 0, y = 0;
    int unit = 0;
};

// How a PNG stores its samples, as its header and chunks say.
struct PngStorage {
    int bitDepth = 0;  // bits per sample (per palette index for a palette)
    PngColourType colourType = PngColourType::Rgb;
    bool interlaced = false;
    bool srgb = false;             // an sRGB chunk
    std::optional<double> gamma;   // a gAMA chunk's encoding gamma (1.0: linear data)
    std::optional<PngOffset> offset;  // an oFFs chunk
};

struct ImageHeader {
    ImageFormat format = ImageFormat::Png;
    // The stored pixels: a PNG's size, an OpenEXR file's data window.
    int width = 0, height = 0;
    // An OpenEXR file's data window within its display window (for a whole
    // image the two are the same); a PNG's oFFs offset in pixels as the
    // window's x and y, of a larger image at the origin that a PNG does not
    // size (fullWidth and fullHeight 0); none for a PNG without oFFs.
    std::optional<ImageWindow> window;
    ExrStorage exr;  // for an OpenEXR file
    PngStorage png;  // for a PNG
    // Name and text of each attribute, in the file's order.
    Attributes texts;

    std::optional<std::string> find(const std::string& name) const { return findAttribute(texts, name); }
};

// The header of a .png or .exr file, with the PNG texts asked for; a
// UsageError for another extension, a RuntimeError naming path when the file
// does not exist, is not a regular file (InputFile.h), cannot be read, or
// claims texts beyond kMaxTextBytes each or kMaxAllTextBytes in all, or,
// for a PNG, when its oFFs chunk is not in pixels or puts the pixels before
// the origin or beyond kMaxFullSide a side.
ImageHeader readImageHeader(const std::string& path, PngTexts pngTexts);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_IMAGE_HEADER_H

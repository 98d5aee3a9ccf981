/*
 * Reads what an image file says about itself and fills one ImageHeader from either format.
 * readImageHeader picks the format from the extension, checks that the path exists and hands over
 * to the PNG or the OpenEXR reader. Both report the stored pixels' size, their place in a larger
 * image and the texts, but each fills only its own storage field, png or exr, and the other keeps
 * its defaults.
 */
#include "tool/image/ImageHeader.h"

#include <sys/stat.h>

#include <OpenEXR/ImfChannelList.h>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"
#include "tool/image/ExrCodec.h"
#include "tool/image/ExrInput.h"
#include "tool/image/InputFile.h"
#include "tool/image/PngCodec.h"

namespace vexil::host {

namespace {

// A PNG's place from its oFFs chunk: pixels at or right of and below the
// origin, of an image no larger than the tool makes.
ImageWindow pngPlace(const PngOffset& offset, int width, int height, const std::string& path) {
    const std::string why = "cannot read " + path + ": its oFFs chunk ";
    if (offset.unit != PNG_OFFSET_PIXEL)
        throw RuntimeError(why + (offset.unit == PNG_OFFSET_MICROMETER
                                      ? std::string("gives its offset in micrometres")
                                      : "gives its offset in an unknown unit (" + std::to_string(offset.unit) + ")") +
                           "; the tool places images by pixels");
    const std::string at = std::to_string(offset.x) + "," + std::to_string(offset.y);
    if (offset.x < 0 || offset.y < 0)
        throw RuntimeError(why + "places its pixels at " + at + ", left of or above the image's origin");
    // Subtracting the size from the limit, rather than adding it to the offset, keeps an offset
    // near the int maximum from overflowing. For a width of 100, an x of kMaxFullSide - 100 still
    // passes and one more is refused.
    if (offset.x > kMaxFullSide - width || offset.y > kMaxFullSide - height)
        throw RuntimeError(why + "places its " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels at " + at + ", beyond the " + std::to_string(kMaxFullSide) +
                           " pixels a side of the largest image the tool makes");
    return ImageWindow{0, 0, 0, 0, offset.x, offset.y};
}

ImageHeader readPngHeader(const std::string& path, PngTexts texts) {
    const InputFile file(path);
    PngReader png(file.stream(), path);
    png.readInfo();
    // Must come after readInfo and before texts() below, so that text chunks standing after the
    // pixels are among those copied.
    if (texts == PngTexts::All) png.readThroughPixels();
    ImageHeader header;
    header.format = ImageFormat::Png;
    header.width = png.width();
    header.height = png.height();
    header.png = png.storage();
    header.texts = png.texts();
    // Without an oFFs chunk the window stays empty, which callers can tell from an offset of 0,0.
    if (header.png.offset) header.window = pngPlace(*header.png.offset, header.width, header.height, path);
    return header;
}

// A channel the file lacks gives None, as does a type outside the three known ones, so
// ExrStorage::oneType() is then false.
ExrChannelType channelType(const Imf::ChannelList& channels, const char* name) {
    const Imf::Channel* channel = channels.findChannel(name);
    if (!channel) return ExrChannelType::None;
    switch (channel->type) {
        case Imf::UINT: return ExrChannelType::Uint;
        case Imf::HALF: return ExrChannelType::Half;
        case Imf::FLOAT: return ExrChannelType::Float;
        default: return ExrChannelType::None;
    }
}

ImageHeader readExrHeader(const std::string& path) {
    try {
        ExrInput file(path);
        const Imf::Header& exr = file.file().header();
        // OpenEXR refuses windows that reach beyond half the int range, so
        // their sides fit in an int.
        const Imath::Box2i display = exr.displayWindow(), data = exr.dataWindow();
        ImageHeader header;
        header.format = ImageFormat::Exr;
        // Both corners of an OpenEXR window lie inside it, hence the added 1: x from -10 to 89 is
        // 100 pixels wide.
        header.width = data.max.x - data.min.x + 1;
        header.height = data.max.y - data.min.y + 1;
        header.window = ImageWindow{display.min.x, display.min.y, display.max.x - display.min.x + 1,
                                    display.max.y - display.min.y + 1, data.min.x, data.min.y};
        header.exr.rgb = {channelType(exr.channels(), "R"), channelType(exr.channels(), "G"),
                          channelType(exr.channels(), "B")};
        header.texts = readExrTexts(exr);
        return header;
    } catch (const RuntimeError&) {
        // Passed on unchanged; the handler below would otherwise put a second "cannot read" in
        // front of its message.
        throw;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path + ": " + messageText(error.what()));
    }
}

}  // namespace

ImageHeader readImageHeader(const std::string& path, PngTexts pngTexts) {
    ImageFormat format;
    try {
        format = formatOf(path);
    } catch (const UsageError&) {
        // Replaces formatOf's own message with one about inputs. This comes before the file is
        // looked up, so a wrong extension is reported even for a path that does not exist.
        throw UsageError("unsupported image " + path + "; expected a .png or .exr file");
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) throw RuntimeError("image " + path + " does not exist");
    return format == ImageFormat::Png ? readPngHeader(path, pngTexts) : readExrHeader(path);
}

}  // namespace vexil::host

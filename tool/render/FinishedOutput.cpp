/*
 * Decides whether the file already at an output path can stand for the render now asked for.
 * checkFinished reads the header, takes the record from its texts, compares that with the wanted
 * record and storage, and digests the stored pixels last. The first check that fails ends it with
 * a reason, and exceptions from the readers become reasons too, so a damaged file leads to a new
 * render instead of an error.
 */
#include "tool/render/FinishedOutput.h"

#include <filesystem>

#include "tool/image/ImageHeader.h"
#include "tool/image/StoredPixels.h"

namespace vexil::host {

namespace {

std::string windowText(const std::optional<PixelWindow>& w) {
    if (!w) return "all of the image";
    return "the window " + std::to_string(w->x) + "," + std::to_string(w->y) + "," + std::to_string(w->width) + "," +
           std::to_string(w->height);
}

std::string frameText(const std::optional<int>& frame) {
    return frame ? "frame " + std::to_string(*frame) : "no frame";
}

// Two absent windows match, but an absent one never matches a present one, even one that covers
// the whole image.
bool sameWindow(const std::optional<PixelWindow>& a, const std::optional<PixelWindow>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height));
}

// Whether the header stores the pixels of window (of a full x full image) as storage says.
bool storedAsAsked(const ImageHeader& header, const PixelWindow& window, int fullWidth, int fullHeight,
                   const Storage& storage) {
    // The file's own size is the window's, not the full image's.
    if (header.format != storage.format || header.width != window.width || header.height != window.height)
        return false;
    if (storage.format == ImageFormat::Exr) {
        const ExrChannelType type = storage.exr.type == ExrPixelType::Half ? ExrChannelType::Half : ExrChannelType::Float;
        // oneType() lets the first channel speak for all three. The place is required even of a
        // whole image, where the offset is 0,0; a header without a window fails the comparison.
        const ImageWindow place{0, 0, fullWidth, fullHeight, window.x, window.y};
        return header.exr.oneType() && header.exr.rgb[0] == type && header.window == place;
    }
    // A window's PNG carries its place in oFFs; a whole image none.
    const bool whole = window.x == 0 && window.y == 0 && window.width == fullWidth && window.height == fullHeight;
    // Without a stored place the PNG passes only as the whole image, so a tile that lost its
    // offset is refused.
    const bool placed = header.window ? header.window->x == window.x && header.window->y == window.y : whole;
    const PngStorage& png = header.png;
    // displayCodes outranks linear: it wants neither an sRGB mark nor a gamma, linear wants a
    // gamma of exactly 1.0 and no sRGB mark, and otherwise the sRGB mark must be there.
    const bool transfer = storage.png.displayCodes ? !png.srgb && !png.gamma
                          : storage.png.linear     ? !png.srgb && png.gamma == 1.0
                                                   : png.srgb;
    return png.colourType == PngColourType::Rgb && png.bitDepth == storage.png.depth && !png.interlaced && transfer &&
           placed;
}

}  // namespace

FinishedCheck checkFinished(const std::string& path, const Record& wanted, const RenderSettings& view,
                            const Storage& storage) {
    // With the error_code form a failed lookup does not throw; it counts as no file, with an empty
    // reason.
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return {};
    const auto again = [](std::string why) { return FinishedCheck{false, std::move(why)}; };
    const std::string asked = pixelsText(storage.format, storage.png, storage.exr);
    ImageHeader header;
    Record found;
    try {
        header = readImageHeader(path, PngTexts::BeforePixels);
    } catch (const std::exception& failure) {
        return again(std::string("its header does not read (") + failure.what() + ")");
    }
    // The record must parse and pass checkIntact before its fields are compared; either failure's
    // message is the reason as it stands.
    try {
        found = recordFrom(header.texts, path);
        checkIntact(found, path);
    } catch (const std::exception& failure) {
        return again(failure.what());
    }
    // The digests decide; firstDifference only puts the mismatch into words. Window and frame are
    // compared on their own below, each with its own reason.
    if (found.isSweep() || found.digest != settingsDigest(wanted))
        return again("it holds another render (" +
                     (found.isSweep() ? std::string("a sweep sheet") : firstDifference(found, wanted)) + ")");
    if (!sameWindow(found.window, wanted.window))
        return again("it holds " + windowText(found.window) + ", not " + windowText(wanted.window));
    if (found.frame != wanted.frame) return again("it is " + frameText(found.frame) + ", not " + frameText(wanted.frame));
    if (found.pixelsDigest.empty()) return again("its record names no digest of its pixels (an older vexil wrote it)");
    if (found.pixels != asked) return again("it stores its pixels as " + found.pixels + ", not " + asked + " as asked");
    // So far only the record's claim about storage has been compared; this holds the header itself
    // to the same request.
    if (!storedAsAsked(header, renderedWindow(view), view.width, view.height, storage))
        return again("its header stores its pixels otherwise than its record says");
    std::string digest;
    try {
        digest = storedPixelsDigest(path);
    } catch (const std::exception& failure) {
        return again(std::string("its pixels do not decode (") + failure.what() + ")");
    }
    if (digest != found.pixelsDigest) return again("its pixels are not those its record names");
    return {true, ""};
}

}  // namespace vexil::host

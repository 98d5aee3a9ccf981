/*
 * Binds the PNG and OpenEXR output options to a command and turns the OpenEXR words into an
 * encoding once the parse is over. Each add function hands CLI11 references to the caller's
 * variables, so those must outlive the parse. The OpenEXR values stay plain text until
 * exrEncodingOf reads them, which lets a bad tile size fail with a UsageError.
 */
#include "tool/cli/ImageOptions.h"

#include <CLI/CLI.hpp>

#include "tool/base/Errors.h"
#include "tool/cli/CommandLine.h"

namespace vexil::host {

void addPngEncoding(CLI::App& command, PngEncoding& png) {
    decimalOnly(command.add_option("--depth", png.depth, "PNG bits per channel: 8 or 16"))->capture_default_str();
    command.add_flag("--linear", png.linear,
                     "PNG holds the linear values as data (gAMA 1.0) instead of sRGB-encoded display values");
}

void addFormat(CLI::App& command, std::string& format) {
    command.add_option("--format", format,
                       "png or exr: the output's format; needed with -o -, and must agree with a file's extension");
}

void addExrType(CLI::App& command, std::string& type) {
    command.add_option("-d,--type", type, "OpenEXR channel type: float, or half (16-bit, rounded by Imath)")
        ->capture_default_str();
}

void addExrOptions(CLI::App& command, ExrWords& words, TextureOptions textures) {
    addExrType(command, words.type);
    command.add_option("--compression", words.compression,
                       "OpenEXR compression: none, rle, zips, zip (the default), piz, or the lossy pxr24, b44, b44a, "
                       "dwaa, dwab");
    // Without the texture options words.tiled stays null and words.mipmap false, so exrEncodingOf
    // adds no tiles.
    if (textures == TextureOptions::No) return;
    // A bare --tiled is allowed and leaves words.tiles empty, just as no --tiled does; the option
    // is kept so that its count can tell the two apart.
    words.tiled = command.add_option("--tiled", words.tiles, "[WxH] OpenEXR in tiles of W x H pixels (default 64x64)")
                      ->expected(0, 1);
    command.add_flag("--mipmap", words.mipmap,
                     "OpenEXR with mip-map levels (tiled; each level the 2x2 box mean of the one above)");
}

namespace {

constexpr int kMaxTileSide = 4096;

// "WxH" as two sides of 1 to kMaxTileSide.
void readTiles(const std::string& text, int& width, int& height) {
    const auto bad = [&] {
        return UsageError("invalid --tiled " + text + "; expected WxH, each side 1 to " + std::to_string(kMaxTileSide) +
                          " (64x64 when none is given)");
    };
    const std::size_t x = text.find('x');
    if (x == std::string::npos) throw bad();
    const auto side = [&](const std::string& digits) {
        // At most four digits reach std::stoi, so it cannot overflow. Signs, blanks and a second x
        // are refused here: "64x64x64" leaves "64x64" as the height.
        if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
            throw bad();
        const int n = std::stoi(digits);
        if (n < 1 || n > kMaxTileSide) throw bad();
        return n;
    };
    width = side(text.substr(0, x));
    height = side(text.substr(x + 1));
}

}  // namespace

ExrEncoding exrEncodingOf(const ExrWords& words) {
    ExrEncoding encoding = exrEncodingOf(words.type);
    if (!words.compression.empty()) encoding.compression = exrCompressionOf(words.compression);
    if ((words.tiled && words.tiled->count() > 0) || words.mipmap) {
        // --mipmap alone gives 64x64; --tiled 128x32 replaces both sides.
        encoding.tileWidth = encoding.tileHeight = 64;
        if (!words.tiles.empty()) readTiles(words.tiles, encoding.tileWidth, encoding.tileHeight);
    }
    encoding.mipmap = words.mipmap;
    return encoding;
}

}  // namespace vexil::host

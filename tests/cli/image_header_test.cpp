// The one header reader: how each kind of file the tool writes stores its
// pixels and where it lies, as the file itself says (its chunks, read here
// independently, and its OpenEXR header); and a PNG's texts after the image
// data, read only when they are asked for.
#include <gtest/gtest.h>

#include <png.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/PngSamples.h"
#include "tests/cli/Tool.h"
#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/image/ImageHeader.h"
#include "tool/settings/Json.h"

namespace {

using vexil::host::Attributes;
using vexil::host::ExrChannelType;
using vexil::host::ImageFormat;
using vexil::host::ImageHeader;
using vexil::host::ImageWindow;
using vexil::host::PngColourType;
using vexil::host::PngTexts;
using vexil::host::readImageHeader;
using vexil::test::Cli;
using Args = std::vector<std::string>;

using vexil::test::operator+;

// A PNG of zero samples as another program may write it, with texts ahead of
// the image data and after it.
struct ForeignPng {
    png_uint_32 width = 3, height = 2;
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    Attributes before, after;
    std::optional<std::array<long, 3>> offset;  // an oFFs chunk: x, y, unit
};

void setTexts(png_structp png, png_infop info, const Attributes& texts) {
    std::vector<png_text> chunks;
    for (const auto& [key, text] : texts) {
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(key.c_str());
        chunk.text = const_cast<char*>(text.c_str());
        chunks.push_back(chunk);
    }
    if (!chunks.empty()) png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
}

void writeForeignPng(const std::string& path, const ForeignPng& p) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png), end = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, p.width, p.height, p.depth, p.colourType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    if (p.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
    setTexts(png, info, p.before);
    if (p.offset)
        png_set_oFFs(png, info, static_cast<png_int_32>((*p.offset)[0]), static_cast<png_int_32>((*p.offset)[1]),
                     static_cast<int>((*p.offset)[2]));
    png_write_info(png, info);
    const int channels = p.colourType == PNG_COLOR_TYPE_RGB ? 3 : p.colourType == PNG_COLOR_TYPE_RGBA ? 4
                       : p.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    std::vector<png_byte> row((static_cast<std::size_t>(p.width) * channels * p.depth + 7) / 8);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < p.height; ++y) png_write_row(png, row.data());
    setTexts(png, end, p.after);
    png_write_end(png, end);
    png_destroy_info_struct(png, &end);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// An OpenEXR file with the given channels (all of one float value) in a data
// window inside a display window.
void writeForeignExr(const std::string& path, const Imath::Box2i& display, const Imath::Box2i& data,
                     const std::vector<std::pair<const char*, Imf::PixelType>>& channels) {
    Imf::Header header(display, data);
    const int width = data.max.x - data.min.x + 1, height = data.max.y - data.min.y + 1;
    std::vector<std::uint32_t> samples(static_cast<std::size_t>(width) * height * channels.size());
    Imf::FrameBuffer frame;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        header.channels().insert(channels[k].first, Imf::Channel(channels[k].second));
        frame.insert(channels[k].first, Imf::Slice::Make(channels[k].second, samples.data() + k, data,
                                                         channels.size() * sizeof(std::uint32_t)));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frame);
    file.writePixels(height);
}

// How the tool's own files store their pixels, from each writer: whole
// images, tiles, sheets and stitches, as PNG of each encoding and as OpenEXR
// of each type; the PNG chunks against the file's bytes read independently.
TEST_F(Cli, TheHeaderSaysHowEachFileOfTheToolStoresItsPixels) {
    const Args view = {"--size", "24x16", "--quiet"};
    const Args tile = {"--grid", "3x2", "--tile", "4"};  // pixels 8,8 to 16,16
    const auto made = [&](Args args) {
        args.insert(args.end(), view.begin(), view.end());
        return args;
    };
    for (int k = 0; k < 6; ++k)
        ASSERT_EQ(run(made({"render", "--grid", "3x2", "--tile", std::to_string(k), "-o", file("t{i}.exr")})).status, 0);
    const Args tiles = {file("t000.exr"), file("t001.exr"), file("t002.exr"),
                        file("t003.exr"), file("t004.exr"), file("t005.exr")};
    const auto stitched = [&](Args more) {
        Args args = {"stitch", "--quiet"};
        args.insert(args.end(), tiles.begin(), tiles.end());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };

    const ImageWindow whole{0, 0, 24, 16, 0, 0};
    struct Case {
        const char* name;
        Args command;
        ImageFormat format;
        int width, height;            // -1: a sheet's, whatever its margins make it
        int depth;                    // PNG
        bool srgb;                    // PNG
        std::optional<double> gamma;  // PNG
        ExrChannelType type;          // OpenEXR
        std::optional<ImageWindow> window;
    };
    // A PNG's place is its oFFs chunk: a window's offset, in a larger image that it does not size.
    const auto png = [&](const char* name, Args command, int depth, bool linear, int width = 24, int height = 16,
                         std::optional<ImageWindow> window = std::nullopt) {
        return Case{name, command, ImageFormat::Png, width, height, depth, !linear,
                    std::optional(linear ? 1.0 : 0.45455), ExrChannelType::None, window};
    };
    const auto exr = [&](const char* name, Args command, ExrChannelType type, ImageWindow window, int width = 24,
                         int height = 16) {
        return Case{name, command, ImageFormat::Exr, width, height, 0, false, std::nullopt, type, window};
    };
    const std::vector<Case> cases = {
        png("a.png", made({"render", "-o", file("a.png")}), 8, false),
        png("b.png", made({"render", "-o", file("b.png"), "--depth", "16"}), 16, false),
        png("c.png", made({"render", "-o", file("c.png"), "--linear"}), 8, true),
        png("d.png", made({"render", "-o", file("d.png"), "--linear", "--depth", "16"}), 16, true),
        png("tile-004.png", made({"render", "-o", file("tile-{i}.png")}) + tile, 8, false, 8, 8,
            ImageWindow{0, 0, 0, 0, 8, 8}),
        png("region.png", made({"render", "-o", file("region.png"), "--region", "3,5,7,2", "--depth", "16"}), 16,
            false, 7, 2, ImageWindow{0, 0, 0, 0, 3, 5}),
        png("sheet.png", {"sweep", "--set", "invert=off,on", "--size", "8", "--depth", "16", "--linear", "-o",
                          file("sheet.png"), "--quiet"},
            16, true, -1, -1),
        png("stitched.png", stitched({"-o", file("stitched.png")}), 8, false),
        png("stitched-linear.png", stitched({"-o", file("stitched-linear.png"), "--linear", "--depth", "16"}), 16,
            true),
        exr("a.exr", made({"render", "-o", file("a.exr")}), ExrChannelType::Float, whole),
        exr("b.exr", made({"render", "-o", file("b.exr"), "-d", "half"}), ExrChannelType::Half, whole),
        exr("tile-004.exr", made({"render", "-o", file("tile-{i}.exr")}) + tile, ExrChannelType::Float,
            {0, 0, 24, 16, 8, 8}, 8, 8),
        exr("half-tile.exr", made({"render", "-o", file("half-tile.exr"), "-d", "half", "--region", "3,5,7,2"}),
            ExrChannelType::Half, {0, 0, 24, 16, 3, 5}, 7, 2),
        exr("sheet.exr", {"sweep", "--set", "invert=off,on", "--size", "8", "-d", "half", "-o", file("sheet.exr"),
                          "--quiet"},
            ExrChannelType::Half, {}, -1, -1),
        exr("stitched.exr", stitched({"-o", file("stitched.exr")}), ExrChannelType::Float, whole),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run(c.command);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const PngTexts texts : {PngTexts::BeforePixels, PngTexts::All}) {
            const ImageHeader h = readImageHeader(file(c.name), texts);
            EXPECT_EQ(h.format, c.format);
            if (c.width > 0) {
                EXPECT_EQ(h.width, c.width);
                EXPECT_EQ(h.height, c.height);
            }
            EXPECT_TRUE(h.find("vexil:tool")) << "the record, ahead of the pixels";
            if (c.format == ImageFormat::Png) {
                vexil::test::PngSamples chunks;
                ASSERT_TRUE(vexil::test::readChunks(file(c.name), chunks));
                EXPECT_EQ(h.png.srgb, chunks.hasSrgb);
                EXPECT_EQ(h.png.gamma.has_value(), chunks.hasGamma);
                if (h.png.gamma && chunks.hasGamma) {
                    EXPECT_EQ(*h.png.gamma, chunks.gamma);
                }
                EXPECT_EQ(h.png.bitDepth, c.depth);
                EXPECT_EQ(h.png.colourType, PngColourType::Rgb);
                EXPECT_FALSE(h.png.interlaced);
                EXPECT_EQ(h.png.srgb, c.srgb);
                EXPECT_EQ(h.png.gamma, c.gamma);
                EXPECT_EQ(h.window, c.window) << "a window's PNG has its place, a whole image's none";
                EXPECT_EQ(chunks.hasOffset, c.window.has_value());
                if (c.window && chunks.hasOffset) {
                    EXPECT_EQ(chunks.offsetX, c.window->x);
                    EXPECT_EQ(chunks.offsetY, c.window->y);
                    EXPECT_EQ(chunks.offsetUnit, 0) << "pixels";
                }
            } else {
                EXPECT_TRUE(h.exr.oneType());
                EXPECT_EQ(h.exr.rgb[0], c.type);
                // A whole image is the window of itself.
                const ImageWindow itself{0, 0, h.width, h.height, 0, 0};
                EXPECT_EQ(h.window, c.width > 0 ? c.window : itself);
            }
        }
    }
}

// A PNG's oFFs chunk is its place when it is in pixels at or after the
// origin, within the largest image the tool makes; any other is refused with
// one line, since the tool would put the pixels somewhere they are not.
TEST_F(Cli, APngsOffsetInPixelsIsItsPlace) {
    constexpr long kFar = vexil::host::kMaxFullSide;
    const struct {
        std::array<long, 3> offset;  // x, y, unit
        std::optional<ImageWindow> window;
        std::string refusal;
    } cases[] = {
        {{0, 0, PNG_OFFSET_PIXEL}, ImageWindow{0, 0, 0, 0, 0, 0}, ""},
        {{7, 3, PNG_OFFSET_PIXEL}, ImageWindow{0, 0, 0, 0, 7, 3}, ""},
        {{kFar - 3, kFar - 2, PNG_OFFSET_PIXEL}, ImageWindow{0, 0, 0, 0, kFar - 3, kFar - 2}, ""},
        {{-1, 0, PNG_OFFSET_PIXEL}, {}, "its oFFs chunk places its pixels at -1,0, left of or above the image's origin"},
        {{0, -5, PNG_OFFSET_PIXEL}, {}, "left of or above"},
        {{kFar - 2, 0, PNG_OFFSET_PIXEL}, {}, "beyond the 1048576 pixels a side of the largest image the tool makes"},
        {{0, kFar, PNG_OFFSET_PIXEL}, {}, "beyond the 1048576 pixels"},
        {{7, 3, PNG_OFFSET_MICROMETER}, {}, "its oFFs chunk gives its offset in micrometres; the tool places images by pixels"},
        {{7, 3, 5}, {}, "in an unknown unit (5)"},
    };
    for (const auto& c : cases) {
        const std::string line = std::to_string(c.offset[0]) + "," + std::to_string(c.offset[1]) + " unit " +
                                 std::to_string(c.offset[2]);
        ForeignPng foreign;
        foreign.offset = c.offset;
        writeForeignPng(file("placed.png"), foreign);
        if (c.refusal.empty()) {
            EXPECT_EQ(readImageHeader(file("placed.png"), PngTexts::BeforePixels).window, c.window) << line;
            continue;
        }
        try {
            readImageHeader(file("placed.png"), PngTexts::BeforePixels);
            ADD_FAILURE() << line << ": read";
        } catch (const vexil::host::RuntimeError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find("cannot read " + file("placed.png") + ": "), std::string::npos) << line << ": " << what;
            EXPECT_NE(what.find(c.refusal), std::string::npos) << line << ": " << what;
        }
        // The command line says so in one line.
        const auto info = run({"info", file("placed.png")});
        EXPECT_EQ(info.status, 1) << line << info.err;
        EXPECT_NE(info.err.find(c.refusal), std::string::npos) << line << ": " << info.err;
        EXPECT_TRUE(vexil::test::hasLines(info.err, 1)) << line << info.err;
    }
}

// Files of other programs: colour types, depths and interlacing of PNG, and
// OpenEXR channels of mixed types, missing ones and windows anywhere.
TEST_F(Cli, TheHeaderSaysHowOtherFilesStoreTheirPixels) {
    const struct {
        ForeignPng png;
        PngColourType colour;
    } pngs[] = {
        {{5, 4, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {}}, PngColourType::Grey},
        {{5, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, {}, {}, {}}, PngColourType::GreyAlpha},
        {{5, 4, PNG_COLOR_TYPE_PALETTE, 4, false, {}, {}, {}}, PngColourType::Palette},
        {{5, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}, {}}, PngColourType::Rgba},
    };
    for (const auto& c : pngs) {
        SCOPED_TRACE(static_cast<int>(c.colour));
        writeForeignPng(file("other.png"), c.png);
        const ImageHeader h = readImageHeader(file("other.png"), PngTexts::All);
        EXPECT_EQ(h.width, 5);
        EXPECT_EQ(h.height, 4);
        EXPECT_EQ(h.png.colourType, c.colour);
        EXPECT_EQ(h.png.bitDepth, c.png.depth);
        EXPECT_EQ(h.png.interlaced, c.png.interlaced);
        EXPECT_FALSE(h.png.srgb);
        EXPECT_FALSE(h.png.gamma) << "no chunk names a transfer";
    }

    using Imf::FLOAT;
    using Imf::HALF;
    using Imf::UINT;
    const struct {
        std::vector<std::pair<const char*, Imf::PixelType>> channels;
        std::array<ExrChannelType, 3> rgb;
        bool oneType;
        Imath::Box2i display, data;
    } exrs[] = {
        {{{"R", FLOAT}, {"G", HALF}, {"B", FLOAT}},
         {ExrChannelType::Float, ExrChannelType::Half, ExrChannelType::Float},
         false,
         {{0, 0}, {9, 9}},
         {{2, 3}, {4, 5}}},
        {{{"B", UINT}, {"G", UINT}, {"R", UINT}},
         {ExrChannelType::Uint, ExrChannelType::Uint, ExrChannelType::Uint},
         true,
         {{-5, -7}, {4, 2}},
         {{-5, -7}, {4, 2}}},
        {{{"R", HALF}, {"Y", HALF}, {"B", HALF}},
         {ExrChannelType::Half, ExrChannelType::None, ExrChannelType::Half},
         false,
         {{0, 0}, {3, 3}},
         {{-2, 1}, {6, 1}}},
    };
    for (const auto& c : exrs) {
        writeForeignExr(file("other.exr"), c.display, c.data, c.channels);
        const ImageHeader h = readImageHeader(file("other.exr"), PngTexts::BeforePixels);
        EXPECT_EQ(h.exr.rgb, c.rgb);
        EXPECT_EQ(h.exr.oneType(), c.oneType);
        EXPECT_EQ(h.width, c.data.max.x - c.data.min.x + 1);
        EXPECT_EQ(h.height, c.data.max.y - c.data.min.y + 1);
        EXPECT_EQ(h.window, (ImageWindow{c.display.min.x, c.display.min.y, c.display.max.x - c.display.min.x + 1,
                                         c.display.max.y - c.display.min.y + 1, c.data.min.x, c.data.min.y}));
    }
}

// Texts after the image data stand in the file's order after those ahead of
// it, and are read only when asked for, through the pixels of an image the
// tool could read; a PNG whose pixels are cut short still gives its header
// and texts ahead of them.
TEST_F(Cli, PngTextsAfterThePixelsAreReadOnlyWhenAsked) {
    const Attributes before = {{"Title", "ahead"}, {"vexil:tool", "vexil 1.0"}};
    const Attributes after = {{"Comment", "behind"}, {"vexil:module", "late"}};
    Attributes all = before;
    all.insert(all.end(), after.begin(), after.end());
    const struct {
        const char* what;
        ForeignPng png;
        Attributes askedAll;
    } cases[] = {
        {"RGB", {40, 30, PNG_COLOR_TYPE_RGB, 8, false, before, after, {}}, all},
        {"interlaced 16-bit RGBA", {40, 30, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, before, after, {}}, all},
        {"palette", {40, 30, PNG_COLOR_TYPE_PALETTE, 1, false, before, after, {}}, all},
        {"none ahead", {4, 3, PNG_COLOR_TYPE_GRAY, 8, false, {}, after, {}}, after},
        // Beyond the sides the tool reads, the pixels are not read through.
        {"wider than the tool reads", {16385, 1, PNG_COLOR_TYPE_GRAY, 8, false, before, after, {}}, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeForeignPng(file("texts.png"), c.png);
        EXPECT_EQ(readImageHeader(file("texts.png"), PngTexts::BeforePixels).texts, c.png.before);
        EXPECT_EQ(readImageHeader(file("texts.png"), PngTexts::All).texts, c.askedAll);
    }
    // The record reader asks for them all.
    writeForeignPng(file("texts.png"), cases[0].png);
    const auto info = run({"info", file("texts.png")});
    EXPECT_NE(info.err.find("lacks vexil:moduleVersion"), std::string::npos) << info.err;

    // Cut inside the image data: the pixels cannot be read through.
    writeForeignPng(file("texts.png"), cases[0].png);
    const std::string bytes = vexil::test::slurp(file("texts.png"));
    const std::size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    std::ofstream(file("cut.png"), std::ios::binary) << bytes.substr(0, idat + 12);
    EXPECT_EQ(readImageHeader(file("cut.png"), PngTexts::BeforePixels).texts, before);
    try {
        readImageHeader(file("cut.png"), PngTexts::All);
        ADD_FAILURE() << "a PNG cut short read through";
    } catch (const vexil::host::RuntimeError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("cannot read " + file("cut.png") + ": ")) << error.what();
    }
}

// Texts reach the tool as UTF-8 and leave it in JSON as UTF-8, whatever a
// file holds: a tEXt chunk is Latin-1 by the PNG format, and a text that is
// not UTF-8 (an OpenEXR attribute, an iTXt chunk) would make the JSON of
// vexil info --json invalid as a whole.
TEST_F(Cli, TextsGoOnAsUtf8AndJsonStaysValid) {
    ForeignPng png;
    png.before = {{"Title", "caf\xe9 \xff"}, {"Plain", "ascii"}};
    writeForeignPng(file("latin1.png"), png);
    const Attributes read = readImageHeader(file("latin1.png"), PngTexts::All).texts;
    const Attributes utf8 = {{"Title", "caf\xc3\xa9 \xc3\xbf"}, {"Plain", "ascii"}};
    EXPECT_EQ(read, utf8);

    const struct {
        const char* text;
        const char* json;
    } cases[] = {
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},                          // UTF-8 passes through
        {"bad \xff end", "\"bad \xef\xbf\xbd end\""},                  // an invalid byte: U+FFFD
        {"cut \xc3", "\"cut \xef\xbf\xbd\""},                          // a sequence cut short
        {"q\"b\\n\nt\tc\x01", "\"q\\\"b\\\\n\\nt\\tc\\u0001\""},  // escapes as before
    };
    for (const auto& c : cases) EXPECT_EQ(vexil::host::jsonString(c.text), c.json) << c.text;
}

// A file that is not there, one of another kind and one that is not an image.
TEST_F(Cli, TheHeaderReaderNamesTheFileItCannotRead) {
    std::ofstream(file("notes.png")) << "not a PNG";
    std::ofstream(file("notes.exr")) << "not an OpenEXR file";
    std::ofstream(file("notes.txt")) << "";
    const struct {
        const char* name;
        bool usage;
        std::string says;
    } cases[] = {
        {"missing.png", false, "image " + file("missing.png") + " does not exist"},
        {"missing.exr", false, "image " + file("missing.exr") + " does not exist"},
        {"notes.png", false, "cannot read " + file("notes.png") + ": "},
        {"notes.exr", false, "cannot read " + file("notes.exr") + ": "},
        {"notes.txt", true, "unsupported image " + file("notes.txt") + "; expected a .png or .exr file"},
    };
    for (const auto& c : cases) {
        for (const PngTexts texts : {PngTexts::BeforePixels, PngTexts::All}) {
            try {
                readImageHeader(file(c.name), texts);
                ADD_FAILURE() << c.name << " was read";
            } catch (const vexil::host::UsageError& error) {
                EXPECT_TRUE(c.usage) << c.name;
                EXPECT_TRUE(std::string(error.what()).starts_with(c.says)) << error.what();
            } catch (const vexil::host::RuntimeError& error) {
                EXPECT_FALSE(c.usage) << c.name;
                EXPECT_TRUE(std::string(error.what()).starts_with(c.says)) << error.what();
            }
        }
    }
}

}  // namespace

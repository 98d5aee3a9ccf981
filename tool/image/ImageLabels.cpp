/*
 * Collects an image's text labels and its position within a larger image from the header, without
 * decoding pixels. readImageLabels chooses the reader by extension: exrLabels compares the two
 * OpenEXR windows, while pngLabels gathers the text chunks and has readPlace parse the tile label.
 * libpng reports errors by longjmp, so pngLabels owns everything with a destructor and leaves the
 * reading calls to readPngText.
 */
#include "tool/image/ImageLabels.h"

#include <png.h>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <cstdio>
#include <memory>

#include "tool/base/Errors.h"

namespace vexil::host {

namespace {

// "X,Y,W,H of FWxFH" into the labels' place; false when it is not that.
bool readPlace(const std::string& text, ImageLabels& labels) {
    int w = 0, h = 0, end = 0;
    // %n is stored only after all six numbers matched, and comparing it with the text's size
    // rejects trailing characters. The tile's own width and height must be present but are not
    // kept.
    return std::sscanf(text.c_str(), "%d,%d,%d,%d of %dx%d%n", &labels.x, &labels.y, &w, &h, &labels.fullWidth,
                       &labels.fullHeight, &end) == 6 &&
           static_cast<std::size_t>(end) == text.size();
}

ImageLabels exrLabels(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        const Imf::Header& header = file.header();
        ImageLabels labels;
        const Imath::Box2i display = header.displayWindow(), data = header.dataWindow();
        // Equal windows leave fullWidth at zero, which marks a whole image.
        if (display != data) {
            // Window bounds are inclusive, hence the + 1: 0 to 1919 is 1920 wide.
            labels.fullWidth = display.max.x - display.min.x + 1;
            labels.fullHeight = display.max.y - display.min.y + 1;
            labels.x = data.min.x - display.min.x;
            labels.y = data.min.y - display.min.y;
        }
        for (auto it = header.begin(); it != header.end(); ++it)
            if (const auto* text = dynamic_cast<const Imf::StringAttribute*>(&it.attribute()))
                labels.text.emplace_back(it.name(), text->value());
        return labels;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path + ": " + error.what());
    }
}

// Its destructor runs in pngLabels, outside the frame a longjmp abandons, so both structures are
// freed on failure too.
struct PngReading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReading() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Only plain data in the frame that libpng may longjmp to.
bool readPngText(std::FILE* file, PngReading& reading, png_textp* text, int* count) {
    // A libpng error during the calls below lands here a second time with 1, which becomes false.
    if (setjmp(png_jmpbuf(reading.png))) return false;
    png_init_io(reading.png, file);
    // Stops at the first image data chunk, so texts stored after the pixels are not seen.
    png_read_info(reading.png, reading.info);
    *count = png_get_text(reading.png, reading.info, text, nullptr);
    return true;
}

// libpng requires that an error handler not return, hence the jump.
void pngComplaint(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuiet(png_structp, png_const_charp) {}

ImageLabels pngLabels(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw RuntimeError("cannot read " + path);
    PngReading reading;
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngComplaint, pngQuiet);
    if (reading.png) reading.info = png_create_info_struct(reading.png);
    png_textp text = nullptr;
    int count = 0;
    if (!reading.info || !readPngText(file.get(), reading, &text, &count))
        throw RuntimeError("cannot read " + path + ": not a readable PNG");
    ImageLabels labels;
    // libpng puts an iTXt text's length in itxt_length and leaves that zero for the other kinds.
    // The strings are copied because libpng's array dies with reading.
    for (int k = 0; k < count; ++k)
        labels.text.emplace_back(text[k].key, std::string(text[k].text, text[k].itxt_length ? text[k].itxt_length
                                                                                               : text[k].text_length));
    // A failed parse may already have stored some numbers, so the full width goes back to zero.
    if (const auto place = labels.find(kTileLabel); place && !readPlace(*place, labels)) labels.fullWidth = 0;
    return labels;
}

}  // namespace

ImageLabels readImageLabels(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".exr") return exrLabels(path);
    if (ext == ".png") return pngLabels(path);
    throw UsageError("unsupported image " + path + "; expected a .png or .exr file");
}

}  // namespace vexil::host

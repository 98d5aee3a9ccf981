// A PNG file as it is stored: its samples (8 or 16 bits, not decoded) and the
// chunks that say how to read them, through libpng's low-level reader.
#ifndef VEXIL_TESTS_CLI_PNG_SAMPLES_H
#define VEXIL_TESTS_CLI_PNG_SAMPLES_H

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vexil::test {

struct PngSamples {
    unsigned width = 0, height = 0;
    int depth = 0;
    bool hasSrgb = false;
    bool hasGamma = false;
    double gamma = 0.0;               // the gAMA chunk's value, when there is one
    std::vector<std::string> chunks;  // the chunks' types in the file's order, one IDAT for a run of them
    std::string imageData;            // every IDAT chunk's data, joined
    bool hasChromaticities = false;
    unsigned chromaticities[8] = {};  // the cHRM chunk's white, red, green, blue x and y, in 1/100000
    bool hasOffset = false;           // an oFFs chunk: the place of the image's top-left pixel
    long offsetX = 0, offsetY = 0;
    int offsetUnit = -1;              // 0 pixels, 1 micrometres
    std::vector<unsigned> samples;    // R, G, B per pixel, rows from the top
    unsigned at(unsigned x, unsigned y, unsigned channel) const { return samples[(y * width + x) * 3 + channel]; }
};

// The chunks as they stand in the file (libpng's getters would also answer
// for a gamma that an sRGB chunk only implies).
inline bool readChunks(const std::string& path, PngSamples& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<unsigned char> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(file);
    const auto word = [&](std::size_t at) {
        return (unsigned{bytes[at]} << 24) | (unsigned{bytes[at + 1]} << 16) | (unsigned{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    out.hasSrgb = out.hasGamma = out.hasChromaticities = out.hasOffset = false;
    out.chunks.clear();
    out.imageData.clear();
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const unsigned length = word(at);
        const std::string name(bytes.begin() + static_cast<long>(at) + 4, bytes.begin() + static_cast<long>(at) + 8);
        if (name != "IDAT" || out.chunks.empty() || out.chunks.back() != "IDAT") out.chunks.push_back(name);
        if (name == "IDAT" && at + 8 + length <= bytes.size()) out.imageData.append(bytes.begin() + static_cast<long>(at) + 8,
                                                 bytes.begin() + static_cast<long>(at + 8 + length));
        if (name == "sRGB") out.hasSrgb = true;
        if (name == "gAMA" && length == 4) {
            out.hasGamma = true;
            out.gamma = word(at + 8) / 100000.0;
        }
        if (name == "oFFs" && length == 9) {
            out.hasOffset = true;
            out.offsetX = static_cast<std::int32_t>(word(at + 8));
            out.offsetY = static_cast<std::int32_t>(word(at + 12));
            out.offsetUnit = bytes[at + 16];
        }
        if (name == "cHRM" && length == 32) {
            out.hasChromaticities = true;
            for (std::size_t k = 0; k < 8; ++k) out.chromaticities[k] = word(at + 8 + 4 * k);
        }
        at += 12 + length;
    }
    return true;
}

inline bool readPngSamples(const std::string& path, PngSamples& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.depth = png_get_bit_depth(png, info);
    row.resize(png_get_rowbytes(png, info));
    out.samples.clear();
    for (unsigned y = 0; y < out.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (unsigned i = 0; i < out.width * 3; ++i)
            out.samples.push_back(out.depth == 16 ? (row[2 * i] << 8) | row[2 * i + 1] : row[i]);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return readChunks(path, out);
}

}  // namespace vexil::test

#endif  // VEXIL_TESTS_CLI_PNG_SAMPLES_H

// libpng, set up in this one place for the tool (for the files of tool/image
// alone; nothing else includes libpng): the read struct and the write struct,
// the one pair of handlers that keep libpng's message and unwind by its
// longjmp, and the one frame that the jump lands in.
#ifndef VEXIL_TOOL_IMAGE_PNG_CODEC_H
#define VEXIL_TOOL_IMAGE_PNG_CODEC_H

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"
#include "tool/image/PixelsDigest.h"
#include "tool/image/PngBands.h"

namespace vexil::host {

constexpr std::size_t kPngMessage = 256;

// Runs step in the frame that libpng's error handler longjmps back to: false
// when libpng reported an error. The jump skips step's frame and libpng's,
// so nothing with a destructor may live there: a step calls libpng on plain
// data that its caller owns.
bool pngGuarded(png_structp png, void (*step)(void*), void* context);
template <class Step>
bool pngGuarded(png_structp png, Step&& step) {
    using Plain = std::remove_reference_t<Step>;
    return pngGuarded(png, [](void* s) { (*static_cast<Plain*>(s))(); }, &step);
}

// A PNG read from an open file, the caller's to close. Every failure of
// libpng is a RuntimeError "cannot read PATH: why". A chunk that libpng
// holds whole (a text, an ICC profile, ...) may claim kMaxTextBytes, and the
// texts kMaxAllTextBytes in all; a file that claims more, or whose text or
// other ancillary chunk is damaged (a bad CRC, a text that does not read),
// fails with libpng's words or the limit's.
class PngReader {
public:
    PngReader(std::FILE* file, const std::string& path);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // The header and every chunk ahead of the image data.
    void readInfo();
    int width() const { return width_; }
    int height() const { return height_; }
    // The storage as the file's header and chunks say it.
    const PngStorage& storage() const { return storage_; }
    // The transfer as libpng makes it out, which decoding follows: libpng
    // also takes an ICC profile it knows for sRGB, and answers an sRGB
    // chunk's implied gamma for a gAMA (0: none).
    bool srgbTransfer() const { return srgbTransfer_; }
    double gammaTransfer() const { return gammaTransfer_; }

    // The texts read so far: those ahead of the image data, and after
    // readRgbRows or readThroughPixels those after it too, in the file's order.
    Attributes texts() const;

    // Sets every colour type to come out as RGB of 8 or 16 bits, without
    // alpha, de-interlaced; the bit depth. "not a PNG file" when libpng's
    // rows are not that.
    int expandToRgb();
    // After expandToRgb: every row, into rows[0 .. height), then the chunks after them.
    void readRgbRows(png_bytep* rows);
    // Reads through the pixels row by row as they are stored, then the
    // chunks after them; nothing for an image beyond kMaxSide a side.
    void readThroughPixels();
    // After readInfo, of a file that is not interlaced: every row as it is
    // stored (no transform) into digest, then the chunks after them.
    void readStoredRows(PixelsDigest& digest);
    // The same one row at a time: the next row as it is stored, of
    // png_get_rowbytes bytes; after the last, readEnd for the chunks after them.
    void readStoredRow(png_bytep row);
    void readEnd();

    // What libpng's callbacks write into: its message, and the chunks it read.
    struct Callbacks {
        char why[kPngMessage] = "libpng could not start";
        std::FILE* file = nullptr;
        bool sawSrgb = false, sawGamma = false;
        // Where libpng keeps the texts ahead of the pixels and after them,
        // counted against the tool's limits as each chunk begins.
        png_infop infos[2] = {nullptr, nullptr};
    };

private:
    [[noreturn]] void fail(const char* why) const;

    std::string path_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr, end_ = nullptr;
    int width_ = 0, height_ = 0;
    PngStorage storage_;
    bool srgbTransfer_ = false;
    double gammaTransfer_ = 0.0;
    Callbacks callbacks_;
};

// Where a PNG's bytes go as libpng makes them. put() returns nullptr, or the
// reason to stop the write with; it may also throw (std::bad_alloc) through
// libpng's frames, which hold no destructors.
class PngSink {
public:
    virtual const char* put(const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~PngSink() = default;
};

// How the texts stand in the file: tEXt where a text is ASCII and iTXt where
// it is not (a whole image), or iTXt throughout (a stitch's rows).
enum class PngTextChunks { TextWhereAscii, International };

// A PNG written row by row into a sink: RGB rows of the encoding's depth, an
// sRGB chunk with its gAMA (display-referred) or a gAMA of 1.0 (linear data)
// and the cHRM of Rec.709/D65, or none of those for a display's codes, the
// texts ahead of the pixels, uncompressed; then the image data as PngBands
// makes it, in one IDAT chunk a band, and the end. libpng writes every chunk,
// the IDAT chunks as it writes any chunk whose data it is handed. A window of
// a larger image carries its place in an oFFs chunk, in pixels; a whole image
// none. Each step is
// false with why() when libpng or zlib cannot take it, and throws a
// std::bad_alloc when the rows or their bands find no memory.
class PngWriter {
public:
    explicit PngWriter(PngSink& sink);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool begin(int width, int height, const PngEncoding& encoding, const Attributes& texts, PngTextChunks chunks,
               const std::optional<ImageWindow>& place = std::nullopt);
    // The next row's samples, big-endian at 16 bits; held until a batch of
    // bands is full, then deflated in parallel.
    bool row(const std::uint8_t* samples);
    // The next count rows at once, one after another: for an image held
    // whole, whose bands then all deflate in parallel.
    bool rows(const std::uint8_t* samples, int count);
    // After the last row.
    bool end();
    const char* why() const { return why_; }

private:
    bool encode(const std::uint8_t* samples, int count, const std::uint8_t* above);

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::unique_ptr<PngBands> bands_;
    std::vector<std::uint8_t> held_;   // rows handed over, not yet encoded
    std::vector<std::uint8_t> above_;  // the last row encoded
    char why_[kPngMessage] = "libpng could not start";
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_PNG_CODEC_H

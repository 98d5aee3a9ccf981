#include "tool/image/PngCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"

namespace vexil::host {

namespace {

// libpng reports through these, for reading and writing alike: the message
// is kept where the struct's error pointer says, and the step unwinds by
// libpng's own longjmp, back into pngGuarded.
void pngError(png_structp png, png_const_charp message) {
    std::snprintf(static_cast<char*>(png_get_error_ptr(png)), kPngMessage, "%s", message);
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// A chunk's type as the file spells it, in the order libpng answers it.
constexpr png_uint_32 chunkType(const char (&name)[5]) {
    return (png_uint_32{static_cast<unsigned char>(name[0])} << 24) |
           (png_uint_32{static_cast<unsigned char>(name[1])} << 16) |
           (png_uint_32{static_cast<unsigned char>(name[2])} << 8) | static_cast<unsigned char>(name[3]);
}
constexpr png_uint_32 kSrgbChunk = chunkType("sRGB");
constexpr png_uint_32 kGammaChunk = chunkType("gAMA");
// The gAMA of sRGB data, 1/2.2 in libpng's hundred-thousandths.
constexpr png_fixed_point kSrgbGamma = 45455;

// A chromaticity in the hundred-thousandths that cHRM stores.
png_fixed_point pngFixed(float value) { return static_cast<png_fixed_point>(std::lround(value * 100000.0)); }

// The chunks whose data libpng holds in memory as a whole: the texts, and
// the ancillary chunks it keeps (an ICC profile, a palette suggestion, Exif).
bool isText(png_uint_32 chunk) {
    return chunk == chunkType("tEXt") || chunk == chunkType("zTXt") || chunk == chunkType("iTXt");
}
bool isHeld(png_uint_32 chunk) {
    return isText(chunk) || chunk == chunkType("iCCP") || chunk == chunkType("sPLT") || chunk == chunkType("eXIf");
}

// The bytes of the texts libpng holds so far, ahead of the pixels and after them.
std::size_t textBytes(png_structp png, const png_infop (&infos)[2]) {
    std::size_t bytes = 0;
    for (const png_infop info : infos) {
        png_textp texts = nullptr;
        const int count = info ? png_get_text(png, info, &texts, nullptr) : 0;
        for (int k = 0; k < count; ++k)
            bytes += std::strlen(texts[k].key) + std::max(texts[k].text_length, texts[k].itxt_length);
    }
    return bytes;
}

// Before a chunk's data is read: a chunk that libpng would hold whole is
// refused when it claims more than a text may hold (more than the texts may
// still hold, for a text), and a compressed text may inflate to no more.
// libpng's own check of a chunk's length only warns, after which it
// allocates what the chunk claims.
void boundChunk(png_structp png, const PngReader::Callbacks& callbacks, const png_byte* header) {
    const png_uint_32 length = png_get_uint_32(header);
    const png_uint_32 chunk = png_get_uint_32(header + 4);
    char why[kPngMessage];
    if (isHeld(chunk) && length > kMaxTextBytes) {
        std::snprintf(why, sizeof why, "its %c%c%c%c chunk claims %u bytes; the tool reads at most %u bytes of one",
                      header[4], header[5], header[6], header[7], static_cast<unsigned>(length), kMaxTextBytes);
        png_error(png, why);
    }
    std::size_t limit = kMaxTextBytes;
    if (isText(chunk)) {
        const std::size_t held = textBytes(png, callbacks.infos);
        if (held >= kMaxAllTextBytes || length > kMaxAllTextBytes - held) {
            std::snprintf(why, sizeof why, "its texts claim more than %u bytes, the most the tool reads of one file",
                          kMaxAllTextBytes);
            png_error(png, why);
        }
        limit = std::min<std::size_t>(limit, kMaxAllTextBytes - held);
    }
    png_set_chunk_malloc_max(png, limit);
}

// A warning while libpng reads a text chunk means it drops the text (a bad
// CRC, a text that inflates beyond the limit, a broken keyword): the read
// stops there with libpng's words, so that a damaged record is reported as
// damaged, not as missing a part. Other warnings change nothing the tool reads.
void pngReadWarning(png_structp png, png_const_charp message) {
    const png_uint_32 chunk = png_get_io_chunk_type(png);
    if (!isText(chunk)) return;
    // libpng says a compressed text that inflates beyond the limit is truncated.
    if (chunk != chunkType("tEXt") && std::string_view(message).ends_with("truncated")) {
        char why[kPngMessage];
        std::snprintf(why, sizeof why,
                      "%s, or inflates beyond the %u bytes the tool reads of a text (%u of a file's texts)", message,
                      kMaxTextBytes, kMaxAllTextBytes);
        png_error(png, why);
    }
    png_error(png, message);
}

// libpng's reads from the file, noting the sRGB and gAMA chunks whose data it
// reads: its getters cannot tell a gAMA chunk from the gamma that an sRGB
// chunk implies, nor an sRGB chunk from an ICC profile it knows for sRGB.
void readFromFile(png_structp png, png_bytep data, std::size_t size) {
    auto* callbacks = static_cast<PngReader::Callbacks*>(png_get_io_ptr(png));
    const png_uint_32 location = png_get_io_state(png) & PNG_IO_MASK_LOC;
    if (location == PNG_IO_CHUNK_DATA) {
        const png_uint_32 chunk = png_get_io_chunk_type(png);
        callbacks->sawSrgb = callbacks->sawSrgb || chunk == kSrgbChunk;
        callbacks->sawGamma = callbacks->sawGamma || chunk == kGammaChunk;
    }
    // As libpng's own reader says it.
    if (std::fread(data, 1, size, callbacks->file) != size) png_error(png, "Read Error");
    // libpng reads a chunk's length and type in one call.
    if (location == PNG_IO_CHUNK_HDR && size == 8) boundChunk(png, *callbacks, data);
}

// A tEXt or zTXt chunk's text is Latin-1, an iTXt chunk's UTF-8: every text
// goes on as UTF-8, which the tool's own (ASCII) texts already are.
std::string utf8OfLatin1(const char* text) {
    std::string out;
    for (const unsigned char c : std::string_view(text)) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void appendTexts(png_structp png, png_infop info, Attributes& out) {
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int k = 0; k < count; ++k) {
        const char* text = texts[k].text ? texts[k].text : "";
        const bool latin1 = texts[k].compression == PNG_TEXT_COMPRESSION_NONE ||
                            texts[k].compression == PNG_TEXT_COMPRESSION_zTXt;
        out.emplace_back(texts[k].key, latin1 ? utf8OfLatin1(text) : std::string(text));
    }
}

// The transfer and the primaries: linear data with a gAMA of 1.0, or sRGB
// with the gAMA and cHRM that the PNG format recommends beside an sRGB chunk
// for decoders that do not know it; Rec.709/D65 primaries either way.
void setColourChunks(png_structp png, png_infop info, bool linear) {
    if (linear) {
        png_set_gAMA_fixed(png, info, PNG_GAMMA_LINEAR);
    } else {
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        png_set_gAMA_fixed(png, info, kSrgbGamma);
    }
    const Chromaticities& c = kRec709Chromaticities;
    png_set_cHRM_fixed(png, info, pngFixed(c.whiteX), pngFixed(c.whiteY), pngFixed(c.redX), pngFixed(c.redY),
                       pngFixed(c.greenX), pngFixed(c.greenY), pngFixed(c.blueX), pngFixed(c.blueY));
}

void writeToSink(png_structp png, png_bytep data, std::size_t size) {
    if (const char* why = static_cast<PngSink*>(png_get_io_ptr(png))->put(data, size)) png_error(png, why);
}
void flushNothing(png_structp) {}

// The texts as libpng takes them, pointing into texts; uncompressed, so that
// any tool shows them.
std::vector<png_text> textChunks(const Attributes& texts, PngTextChunks chunks) {
    std::vector<png_text> out;
    for (const auto& [key, text] : texts) {
        png_text chunk{};
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        chunk.key = const_cast<char*>(key.c_str());
        chunk.text = const_cast<char*>(text.c_str());
        if (chunks == PngTextChunks::TextWhereAscii && ascii) {
            chunk.compression = PNG_TEXT_COMPRESSION_NONE;
            chunk.text_length = text.size();
        } else {
            chunk.compression = PNG_ITXT_COMPRESSION_NONE;
            chunk.itxt_length = text.size();
        }
        out.push_back(chunk);
    }
    return out;
}

}  // namespace

bool pngGuarded(png_structp png, void (*step)(void*), void* context) {
    if (setjmp(png_jmpbuf(png))) return false;
    step(context);
    return true;
}

PngReader::PngReader(std::FILE* file, const std::string& path) : path_(path) {
    callbacks_.file = file;
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, callbacks_.why, pngError, pngReadWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (info_) end_ = png_create_info_struct(png_);
    if (!end_) {
        png_destroy_read_struct(&png_, &info_, &end_);
        fail(callbacks_.why);
    }
    callbacks_.infos[0] = info_;
    callbacks_.infos[1] = end_;
    png_set_read_fn(png_, &callbacks_, readFromFile);
    png_set_chunk_malloc_max(png_, kMaxTextBytes);
    // A damaged ancillary chunk stops the read, as a damaged critical one
    // does: libpng would otherwise drop it (a gAMA too, changing how the
    // pixels decode) with no more than a warning.
    png_set_crc_action(png_, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
}

PngReader::~PngReader() { png_destroy_read_struct(&png_, &info_, &end_); }

void PngReader::fail(const char* why) const { throw RuntimeError("cannot read " + path_ + ": " + messageText(why)); }

void PngReader::readInfo() {
    if (!pngGuarded(png_, [&] { png_read_info(png_, info_); })) fail(callbacks_.why);
    // A valid header's sides are below 2^31.
    width_ = static_cast<int>(png_get_image_width(png_, info_));
    height_ = static_cast<int>(png_get_image_height(png_, info_));
    storage_.bitDepth = png_get_bit_depth(png_, info_);
    storage_.colourType = static_cast<PngColourType>(png_get_color_type(png_, info_));
    storage_.interlaced = png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;
    int intent = 0;
    srgbTransfer_ = png_get_valid(png_, info_, PNG_INFO_sRGB) && png_get_sRGB(png_, info_, &intent);
    double gamma = 0.0;
    if (png_get_valid(png_, info_, PNG_INFO_gAMA) && png_get_gAMA(png_, info_, &gamma)) gammaTransfer_ = gamma;
    storage_.srgb = callbacks_.sawSrgb && srgbTransfer_;
    if (callbacks_.sawGamma && gammaTransfer_ != 0.0) storage_.gamma = gammaTransfer_;
    png_int_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_oFFs(png_, info_, &x, &y, &unit)) storage_.offset = PngOffset{x, y, unit};
}

Attributes PngReader::texts() const {
    Attributes texts;
    appendTexts(png_, info_, texts);
    appendTexts(png_, end_, texts);
    return texts;
}

int PngReader::expandToRgb() {
    int depth = 0;
    bool rgb = false;
    const bool read = pngGuarded(png_, [&] {
        png_set_palette_to_rgb(png_);
        png_set_expand_gray_1_2_4_to_8(png_);
        png_set_gray_to_rgb(png_);
        png_set_strip_alpha(png_);
        png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        depth = png_get_bit_depth(png_, info_);
        rgb = png_get_channels(png_, info_) == 3 && (depth == 8 || depth == 16) &&
              png_get_rowbytes(png_, info_) == static_cast<std::size_t>(width_) * 3 * (depth / 8);
    });
    if (!read) fail(callbacks_.why);
    if (!rgb) fail("not a PNG file");
    return depth;
}

void PngReader::readRgbRows(png_bytep* rows) {
    if (!pngGuarded(png_, [&] {
            png_read_image(png_, rows);
            png_read_end(png_, end_);
        }))
        fail(callbacks_.why);
}

void PngReader::readThroughPixels() {
    if (width_ > kMaxSide || height_ > kMaxSide) return;
    int passes = 0;
    std::size_t rowBytes = 0;
    if (!pngGuarded(png_, [&] {
            passes = png_set_interlace_handling(png_);
            png_read_update_info(png_, info_);
            rowBytes = png_get_rowbytes(png_, info_);
        }))
        fail(callbacks_.why);
    std::vector<png_byte> row(rowBytes);
    const png_uint_32 height = static_cast<png_uint_32>(height_);
    if (!pngGuarded(png_, [&] {
            for (int pass = 0; pass < passes; ++pass)
                for (png_uint_32 y = 0; y < height; ++y) png_read_row(png_, row.data(), nullptr);
            png_read_end(png_, end_);
        }))
        fail(callbacks_.why);
}

void PngReader::readStoredRow(png_bytep row) {
    if (!pngGuarded(png_, [&] { png_read_row(png_, row, nullptr); })) fail(callbacks_.why);
}

void PngReader::readEnd() {
    if (!pngGuarded(png_, [&] { png_read_end(png_, end_); })) fail(callbacks_.why);
}

void PngReader::readStoredRows(PixelsDigest& digest) {
    std::size_t rowBytes = 0;
    if (!pngGuarded(png_, [&] { rowBytes = png_get_rowbytes(png_, info_); })) fail(callbacks_.why);
    std::vector<png_byte> row(rowBytes);
    const png_uint_32 height = static_cast<png_uint_32>(height_);
    png_bytep data = row.data();
    PixelsDigest* into = &digest;
    if (!pngGuarded(png_, [&] {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png_, data, nullptr);
                into->add(data, rowBytes);
            }
            png_read_end(png_, end_);
        }))
        fail(callbacks_.why);
}

PngWriter::PngWriter(PngSink& sink) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, why_, pngError, pngWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (info_) png_set_write_fn(png_, &sink, writeToSink, flushNothing);
}

PngWriter::~PngWriter() { png_destroy_write_struct(&png_, &info_); }

bool PngWriter::begin(int width, int height, const PngEncoding& encoding, const Attributes& texts,
                      PngTextChunks chunks, const std::optional<ImageWindow>& place) {
    if (!info_) return false;
    const std::vector<png_text> text = textChunks(texts, chunks);
    const bool begun = pngGuarded(png_, [&] {
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), encoding.depth,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!encoding.displayCodes) setColourChunks(png_, info_, encoding.linear);
        if (place) png_set_oFFs(png_, info_, place->x - place->fullX, place->y - place->fullY, PNG_OFFSET_PIXEL);
        if (!text.empty()) png_set_text(png_, info_, text.data(), static_cast<int>(text.size()));
        png_write_info(png_, info_);
    });
    if (begun) bands_ = std::make_unique<PngBands>(width, encoding.depth, height);
    return begun;
}

bool PngWriter::encode(const std::uint8_t* samples, int count, const std::uint8_t* above) {
    if (count == 0) return true;
    std::vector<std::string> data;
    try {
        data = bands_->encode(samples, count, above);
    } catch (const std::runtime_error& error) {
        std::snprintf(why_, sizeof why_, "%s", error.what());
        return false;
    }
    // The row above the next band, for rows that are handed over one by one.
    above_.assign(samples + static_cast<std::size_t>(count - 1) * bands_->rowBytes(),
                  samples + static_cast<std::size_t>(count) * bands_->rowBytes());
    for (const std::string& band : data) {
        const auto* bytes = reinterpret_cast<png_const_bytep>(band.data());
        const std::size_t size = band.size();
        if (!pngGuarded(png_, [&] { png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IDAT"), bytes, size); }))
            return false;
    }
    return true;
}

bool PngWriter::row(const std::uint8_t* samples) {
    if (!bands_) return false;
    held_.insert(held_.end(), samples, samples + bands_->rowBytes());
    const int held = static_cast<int>(held_.size() / bands_->rowBytes());
    // A batch of bands at a time: enough to keep the threads busy, little
    // enough to hold.
    constexpr int kBandsABatch = 16;
    if (held < bands_->rowsPerBand() * kBandsABatch) return true;
    const bool encoded = encode(held_.data(), held, above_.empty() ? nullptr : above_.data());
    held_.clear();
    return encoded;
}

bool PngWriter::rows(const std::uint8_t* samples, int count) {
    if (!bands_) return false;
    if (held_.empty() && above_.empty()) return encode(samples, count, nullptr);
    for (int y = 0; y < count; ++y)
        if (!row(samples + static_cast<std::size_t>(y) * bands_->rowBytes())) return false;
    return true;
}

bool PngWriter::end() {
    if (!bands_) return false;
    if (!held_.empty()) {
        const int held = static_cast<int>(held_.size() / bands_->rowBytes());
        if (!encode(held_.data(), held, above_.empty() ? nullptr : above_.data())) return false;
        held_.clear();
    }
    if (!bands_->done()) {
        std::snprintf(why_, sizeof why_, "the image ended before its last row");
        return false;
    }
    // libpng's own end wants the rows it compressed itself.
    return pngGuarded(png_, [&] { png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0); });
}

}  // namespace vexil::host

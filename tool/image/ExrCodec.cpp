/*
 * Turns an encoding, texts and a window into an OpenEXR header, and interleaved RGB floats into
 * the rows of a file. A writer builds its header once and opens the file with it; rows given as
 * floats are then converted to the file's sample type, added to a digest if one is given, and
 * handed over through slices placed at the next rows of the data window. Rows must come from the
 * top without gaps, because the writer counts them to find where the next ones belong.
 */
#include "tool/image/ExrCodec.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTileDescriptionAttribute.h>

#include "tool/image/ExrColour.h"

namespace vexil::host {

// The digest reads a half's storage as its 16 bits.
static_assert(sizeof(Imath::half) == sizeof(std::uint16_t));

void writeExrTexts(const Attributes& texts, Imf::Header& header) {
    for (const auto& [key, text] : texts) header.insert(key, Imf::StringAttribute(text));
}

Attributes readExrTexts(const Imf::Header& header) {
    Attributes texts;
    for (auto it = header.begin(); it != header.end(); ++it)
        if (const auto* text = dynamic_cast<const Imf::StringAttribute*>(&it.attribute()))
            texts.emplace_back(it.name(), text->value());
    return texts;
}

namespace {

Imf::Compression imfCompression(ExrCompression compression) {
    switch (compression) {
        case ExrCompression::None: return Imf::NO_COMPRESSION;
        case ExrCompression::Rle: return Imf::RLE_COMPRESSION;
        case ExrCompression::Zips: return Imf::ZIPS_COMPRESSION;
        case ExrCompression::Zip: return Imf::ZIP_COMPRESSION;
        case ExrCompression::Piz: return Imf::PIZ_COMPRESSION;
        case ExrCompression::Pxr24: return Imf::PXR24_COMPRESSION;
        case ExrCompression::B44: return Imf::B44_COMPRESSION;
        case ExrCompression::B44a: return Imf::B44A_COMPRESSION;
        case ExrCompression::Dwaa: return Imf::DWAA_COMPRESSION;
        case ExrCompression::Dwab: return Imf::DWAB_COMPRESSION;
    }
    return Imf::ZIP_COMPRESSION;
}

}  // namespace

Imf::Header exrHeader(int width, int height, const ExrEncoding& encoding, const Attributes& texts,
                      const std::optional<ImageWindow>& window) {
    const ExrPixelType type = encoding.type;
    // OpenEXR's boxes include their last pixel, hence each - 1: a 960 x 540 tile at (960, 540) of
    // a 1920 x 1080 image at (0, 0) has the data window (960, 540) to (1919, 1079).
    Imf::Header header = window ? Imf::Header(Imath::Box2i(Imath::V2i(window->fullX, window->fullY),
                                                           Imath::V2i(window->fullX + window->fullWidth - 1,
                                                                      window->fullY + window->fullHeight - 1)),
                                              Imath::Box2i(Imath::V2i(window->x, window->y),
                                                           Imath::V2i(window->x + width - 1, window->y + height - 1)))
                                : Imf::Header(width, height);
    writeExrTexts(texts, header);
    const Imf::PixelType channel = type == ExrPixelType::Half ? Imf::HALF : Imf::FLOAT;
    for (const char* name : {"R", "G", "B"}) header.channels().insert(name, Imf::Channel(channel));
    header.compression() = imfCompression(encoding.method());
    if (encoding.tiled()) {
        // Mipmap levels halve and round down, to no less than 1: 5 x 3 pixels, then 2 x 1, then 1
        // x 1.
        header.setTileDescription(Imf::TileDescription(static_cast<unsigned>(encoding.tileWidth),
                                                       static_cast<unsigned>(encoding.tileHeight),
                                                       encoding.mipmap ? Imf::MIPMAP_LEVELS : Imf::ONE_LEVEL,
                                                       Imf::ROUND_DOWN));
        // The levels are written side by side as their rows come, each tile
        // where it lands: no level waits in memory for the one above.
        if (encoding.mipmap) header.lineOrder() = Imf::RANDOM_Y;
    }
    return withChromaticities(header, encoding.chromaticities);
}

Imf::FrameBuffer rgbSlices(Imf::PixelType type, char* first, const Imath::Box2i& box) {
    // A pixel is 12 bytes as floats, 6 as halves. No row stride is given, so Make takes box's
    // width times that: 120 bytes for 10 float pixels.
    const std::size_t sample = type == Imf::HALF ? sizeof(Imath::half) : sizeof(float);
    const std::size_t pixel = 3 * sample;
    Imf::FrameBuffer frame;
    frame.insert("R", Imf::Slice::Make(type, first, box, pixel));
    frame.insert("G", Imf::Slice::Make(type, first + sample, box, pixel));
    frame.insert("B", Imf::Slice::Make(type, first + 2 * sample, box, pixel));
    return frame;
}

// file_ is declared last, as opening it needs header_ built. The stream is borrowed and must
// outlive the writer.
ExrLineWriter::ExrLineWriter(Imf::OStream& stream, int width, int height, const ExrEncoding& encoding,
                             const Attributes& texts, const std::optional<ImageWindow>& window)
    : header_(exrHeader(width, height, encoding, texts, window)),
      type_(encoding.type),
      width_(width),
      file_(std::make_unique<Imf::OutputFile>(stream, header_)) {}

ExrSamples::ExrSamples(const float* rgb, std::size_t count, ExrPixelType type) : floats_(rgb), count_(count) {
    if (type == ExrPixelType::Half) halves_.assign(rgb, rgb + count);
}

void ExrSamples::addTo(PixelsDigest& digest) const {
    // Empty halves mark float samples; a half image of no samples comes here too, with a count of
    // 0.
    if (halves_.empty())
        digest.addFloats(floats_, count_);
    else
        // A half is one 16-bit word, its bits.
        digest.addHalfBits(reinterpret_cast<const std::uint16_t*>(halves_.data()), count_);
}

void ExrLineWriter::write(const float* rgb, int rows, PixelsDigest* digest) {
    // One conversion serves both the digest and the file, so the two see the same rounded values.
    const ExrSamples samples(rgb, static_cast<std::size_t>(width_) * rows * 3, type_);
    if (digest) samples.addTo(*digest);
    write(samples, rows);
}

void ExrLineWriter::write(const ExrSamples& samples, int rows) {
    const Imath::Box2i& data = header_.dataWindow();
    // Rows are placed by the data window, not from 0: with its top at 540 and 64 rows written, 32
    // more cover 604 to 635.
    const Imath::Box2i box(Imath::V2i(data.min.x, data.min.y + next_),
                           Imath::V2i(data.max.x, data.min.y + next_ + rows - 1));
    const Imf::PixelType pixels = type_ == ExrPixelType::Half ? Imf::HALF : Imf::FLOAT;
    // Slices take a mutable pointer, but writing only reads through it.
    file_->setFrameBuffer(rgbSlices(pixels, const_cast<char*>(samples.data()), box));
    file_->writePixels(rows);
    next_ += rows;
}

}  // namespace vexil::host

// OpenEXR for the files of tool/image alone (nothing else includes OpenEXR):
// the tool's texts as string attributes, written and read here only; the
// header of an RGB image, whole or a window of a larger one; slices over
// interleaved RGB rows; and the one writer of an image's rows.
#ifndef VEXIL_TOOL_IMAGE_EXR_CODEC_H
#define VEXIL_TOOL_IMAGE_EXR_CODEC_H

#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>
#include <Imath/half.h>

#include <memory>
#include <optional>
#include <vector>

#include "tool/image/ImageFile.h"
#include "tool/image/PixelsDigest.h"

namespace vexil::host {

// Each text as a string attribute of header (one of a name, the last given
// standing).
void writeExrTexts(const Attributes& texts, Imf::Header& header);
// Every string attribute of header, in the file's order.
Attributes readExrTexts(const Imf::Header& header);

// The header of width x height RGB pixels of the encoding's type, compression
// and tiles (and its chromaticities, where it has them) with the texts,
// whole or, with a window, its data window inside
// the full display window.
Imf::Header exrHeader(int width, int height, const ExrEncoding& encoding, const Attributes& texts,
                      const std::optional<ImageWindow>& window);

// Slices over interleaved RGB samples of type, first at pixel box.min, a row
// of box's width after another: OpenEXR addresses them by box's absolute
// coordinates. Slice::Make places their base without pointer arithmetic that
// would leave the buffer (a box away from the origin, or below it, put it far
// outside: undefined).
Imf::FrameBuffer rgbSlices(Imf::PixelType type, char* first, const Imath::Box2i& box);

// The samples of RGB floats as an OpenEXR file of type stores them: the
// floats themselves (borrowed), or each rounded to a half as Imath rounds it;
// and their digest (PixelsDigest.h).
class ExrSamples {
public:
    ExrSamples(const float* rgb, std::size_t count, ExrPixelType type);
    const char* data() const {
        return halves_.empty() ? reinterpret_cast<const char*>(floats_) : reinterpret_cast<const char*>(halves_.data());
    }
    void addTo(PixelsDigest& digest) const;

private:
    const float* floats_;
    std::size_t count_;
    std::vector<Imath::half> halves_;
};

// An RGB image's rows onto an OpenEXR stream, from the top, as floats or as
// halves (each value rounded as Imath's half rounds it). OpenEXR's exceptions
// pass to the caller, who words them; close() writes the table of line
// offsets, whose failures OpenEXR swallows (the stream may know them).
class ExrLineWriter {
public:
    ExrLineWriter(Imf::OStream& stream, int width, int height, const ExrEncoding& encoding, const Attributes& texts,
                  const std::optional<ImageWindow>& window);
    // The next rows: width x rows RGB triples, as floats, or as the file's
    // samples already. With a digest, each stored sample is added to it.
    void write(const float* rgb, int rows, PixelsDigest* digest = nullptr);
    void write(const ExrSamples& samples, int rows);
    void close() { file_.reset(); }

private:
    Imf::Header header_;
    ExrPixelType type_;
    int width_;
    int next_ = 0;  // rows written
    std::unique_ptr<Imf::OutputFile> file_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_EXR_CODEC_H

/*
 * Reads an OpenEXR file in bands, placing its pixels in rows as wide as a larger image and
 * digesting them in stored form. The first read opens the file and settles its sample type; floats
 * then go straight into the caller's rows, while halves pass through a buffer and are widened. The
 * digest lives outside the open file, so closing between bands loses none of it.
 */
#include "tool/image/ExrBands.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfInputFile.h>

#include <vector>

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/image/ExrCodec.h"
#include "tool/image/ExrInput.h"

namespace vexil::host {

namespace {

// The one type of R, G and B; a RuntimeError for a file with another mix.
Imf::PixelType storedType(const Imf::Header& header) {
    const Imf::Channel* r = header.channels().findChannel("R");
    const Imf::Channel* g = header.channels().findChannel("G");
    const Imf::Channel* b = header.channels().findChannel("B");
    // A missing channel is null, so that is tested first; three integer channels are refused too.
    if (!r || !g || !b || r->type != g->type || g->type != b->type || (r->type != Imf::FLOAT && r->type != Imf::HALF))
        throw RuntimeError("its R, G and B channels are not all 32-bit floats or all halves");
    return r->type;
}

}  // namespace

// The order of the members matters: input refers into exr, and type is taken from input's header.
struct ExrBandReader::File {
    explicit File(const std::string& path) : exr(path), input(exr.file()), type(storedType(input.header())) {}
    ExrInput exr;
    Imf::InputFile& input;
    Imf::PixelType type;
    std::vector<Imath::half> halves;
};

ExrBandReader::ExrBandReader(std::string path) : path_(std::move(path)) {}
ExrBandReader::~ExrBandReader() = default;
ExrBandReader::ExrBandReader(ExrBandReader&&) noexcept = default;
ExrBandReader& ExrBandReader::operator=(ExrBandReader&&) noexcept = default;

void ExrBandReader::read(int y0, int y1, float* rows, int width) {
    try {
        if (!file_) file_ = std::make_unique<File>(path_);
        const Imath::Box2i data = file_->input.header().dataWindow();
        const std::size_t tileWidth = static_cast<std::size_t>(data.max.x - data.min.x + 1);
        const std::size_t bandRows = static_cast<std::size_t>(y1 - y0);
        if (file_->type == Imf::FLOAT) {
            // Straight into the band; the file's part of each row is the stored bits.
            const Imath::Box2i box(Imath::V2i(0, y0), Imath::V2i(width - 1, y1 - 1));
            file_->input.setFrameBuffer(rgbSlices(Imf::FLOAT, reinterpret_cast<char*>(rows), box));
            file_->input.readPixels(y0, y1 - 1);
            // Only the tile's columns are digested: with width 100 and a tile at columns 40 to 59,
            // row 1 starts at float (100 + 40) * 3 = 420 and gives 60.
            for (std::size_t y = 0; y < bandRows; ++y)
                digest_.addFloats(rows + (y * width + static_cast<std::size_t>(data.min.x)) * 3, tileWidth * 3);
            return;
        }
        // Halves as stored, then each as the float it stands for.
        const Imath::Box2i box(Imath::V2i(data.min.x, y0), Imath::V2i(data.max.x, y1 - 1));
        std::vector<Imath::half>& halves = file_->halves;
        halves.resize(tileWidth * bandRows * 3);
        file_->input.setFrameBuffer(rgbSlices(Imf::HALF, reinterpret_cast<char*>(halves.data()), box));
        file_->input.readPixels(y0, y1 - 1);
        digest_.addHalfBits(reinterpret_cast<const std::uint16_t*>(halves.data()), halves.size());
        for (std::size_t y = 0; y < bandRows; ++y) {
            float* out = rows + (y * width + static_cast<std::size_t>(data.min.x)) * 3;
            const Imath::half* in = halves.data() + y * tileWidth * 3;
            for (std::size_t k = 0; k < tileWidth * 3; ++k) out[k] = in[k];
        }
    } catch (const RuntimeError&) {
        throw;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path_ + ": " + messageText(error.what()));
    }
}

// This frees the buffer of halves too.
void ExrBandReader::close() { file_.reset(); }

}  // namespace vexil::host

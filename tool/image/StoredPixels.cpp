/*
 * Computes the digest of an image's samples as the file stores them, for a PNG or an OpenEXR file.
 * A path is sent by its format to pngDigest or exrDigest, while an open descriptor is taken as
 * OpenEXR and read through a stream. Both readers first refuse layouts other than plain RGB of the
 * sample types they handle, then feed the rows to a PixelsDigest and return its text.
 */
#include "tool/image/StoredPixels.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfInputFile.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "tool/base/Errors.h"
#include "tool/image/ExrCodec.h"
#include "tool/image/ExrInput.h"
#include "tool/image/PixelsDigest.h"
#include "tool/image/PngCodec.h"

namespace vexil::host {

namespace {

// Samples read at once from an OpenEXR file: about this many bytes of them.
constexpr std::size_t kBandBytes = 16u << 20;

std::string pngDigest(const std::string& path) {
    // Declared before the reader, so that it is closed only after the reader is gone; PngReader
    // leaves closing to its caller.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw RuntimeError("cannot read " + path + ": " + std::strerror(errno));
    PngReader png(file.get(), path);
    png.readInfo();
    const PngStorage& storage = png.storage();
    // readStoredRows applies no transform and needs a file that is not interlaced, so grey,
    // palette and alpha images are refused here rather than converted.
    if (storage.colourType != PngColourType::Rgb || (storage.bitDepth != 8 && storage.bitDepth != 16) ||
        storage.interlaced)
        throw RuntimeError("cannot read " + path + ": its pixels are not RGB samples of 8 or 16 bits in rows");
    PixelsDigest digest;
    png.readStoredRows(digest);
    return digest.text();
}

std::string exrDigest(const std::string& path, Imf::IStream* stream = nullptr) {
    try {
        // Holds the file in place, as which constructor to use is known only at run time.
        std::optional<Imf::InputFile> opened;
        if (stream)
            opened.emplace(*stream);
        else
            opened.emplace(path.c_str());
        Imf::InputFile& file = *opened;
        const Imf::Header& header = file.header();
        const Imf::Channel* r = header.channels().findChannel("R");
        const Imf::Channel* g = header.channels().findChannel("G");
        const Imf::Channel* b = header.channels().findChannel("B");
        if (!r || !g || !b || r->type != g->type || g->type != b->type ||
            (r->type != Imf::FLOAT && r->type != Imf::HALF))
            throw RuntimeError("cannot read " + path + ": its R, G and B channels are not all 32-bit floats or all halves");
        const bool half = r->type == Imf::HALF;
        const Imath::Box2i data = header.dataWindow();
        // Both ends of the window are inclusive and may be negative: from -2 to 5 is 8 columns.
        const std::size_t width = static_cast<std::size_t>(data.max.x) - data.min.x + 1;
        const std::size_t sample = half ? 2 : 4;
        // A row of 4096 halves a channel takes 24576 bytes, so a band is 682 rows. The lower bound
        // keeps one row a band when a single row exceeds kBandBytes; without it the loop below
        // would not advance.
        const int bandRows = static_cast<int>(std::clamp<std::size_t>(kBandBytes / (width * 3 * sample), 1, 1 << 20));
        const std::size_t bandSamples = width * static_cast<std::size_t>(bandRows) * 3;
        // Just one of the two buffers gets any size, the one that matches the file's type, so
        // samples are read without conversion.
        std::vector<Imath::half> halves(half ? bandSamples : 0);
        std::vector<float> floats(half ? 0 : bandSamples);
        char* first = half ? reinterpret_cast<char*>(halves.data()) : reinterpret_cast<char*>(floats.data());
        PixelsDigest digest;
        for (int y0 = data.min.y; y0 <= data.max.y; y0 += bandRows) {
            const int y1 = std::min(data.max.y, y0 + bandRows - 1);
            const Imath::Box2i box(Imath::V2i(data.min.x, y0), Imath::V2i(data.max.x, y1));
            // The buffer is reused from its start while the box moves down the image, so the
            // slices must be set again for each band. The last band may be shorter, and count
            // below follows its real height, keeping stale rows of the band before out of the
            // digest.
            file.setFrameBuffer(rgbSlices(r->type, first, box));
            file.readPixels(y0, y1);
            const std::size_t count = width * static_cast<std::size_t>(y1 - y0 + 1) * 3;
            if (half)
                digest.addHalfBits(reinterpret_cast<const std::uint16_t*>(halves.data()), count);
            else
                digest.addFloats(floats.data(), count);
        }
        return digest.text();
    } catch (const RuntimeError&) {
        // Already worded for the caller, so it passes unchanged instead of gaining a second
        // "cannot read".
        throw;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path + ": " + error.what());
    }
}

}  // namespace

std::string storedPixelsDigest(const std::string& path) {
    return formatOf(path) == ImageFormat::Png ? pngDigest(path) : exrDigest(path);
}

std::string storedExrDigest(int fd, const std::string& name) {
    struct stat info;
    if (::fstat(fd, &info) != 0) throw RuntimeError("cannot read " + name + ": " + std::strerror(errno));
    // The stream lives in this frame, so it outlasts the Imf::InputFile that exrDigest opens on
    // it; name then serves for messages and is not opened.
    DescriptorInput stream(fd, static_cast<std::uint64_t>(info.st_size), name);
    return exrDigest(name, &stream);
}

}  // namespace vexil::host

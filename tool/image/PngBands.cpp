#include "tool/image/PngBands.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>

#include "tool/base/Threads.h"
#include "tool/image/ImageFile.h"

namespace vexil::host {

namespace {

// A band's filtered bytes, at most: bands this large cost about 2% over one
// stream on the tool's images (each band opens with its own code tables),
// and a 2048-pixel square of 8 bits still makes a dozen of them.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

// Run-length matching (docs/decisions.md): on Up-filtered renders it makes
// smaller files than libpng's level 6 and filtered strategy, in less than
// half the time. The level matters to Z_RLE only above 0; 6 is zlib's default.
constexpr int kLevel = 6;
constexpr int kStrategy = Z_RLE;

// The filter type byte, then each byte of row less the byte above it (the
// row above the image's first is zero: the first row as it is).
void upFiltered(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::uint8_t* out) {
    *out++ = 2;  // Up
    if (!above) {
        std::copy(row, row + bytes, out);
        return;
    }
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
}

// The zlib header (RFC 1950) of a deflate stream with a 32 KiB window, at kLevel.
std::string zlibHeader() {
    const unsigned flevel = kLevel < 2 ? 0 : kLevel < 6 ? 1 : kLevel == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (flevel << 6);
    header += (31 - header % 31) % 31;
    return {static_cast<char>(header >> 8), static_cast<char>(header & 0xff)};
}

// bytes deflated on their own, raw: ending on a byte boundary (a sync flush)
// for a band that others follow, or as the stream's last block. The output
// is made in scratch (a task's own, kept from band to band) and returned at
// its size: the bands of a large image are many, and deflate's bound is
// most of a band.
std::string deflated(const std::uint8_t* bytes, std::size_t size, bool last, std::string& out) {
    z_stream z{};
    const int begun = deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, kStrategy);
    if (begun == Z_MEM_ERROR) throw std::bad_alloc();
    if (begun != Z_OK) throw std::runtime_error(std::string("zlib cannot deflate: ") + zError(begun));
    out.resize(std::max(out.size(), static_cast<std::size_t>(deflateBound(&z, size)) + 16));
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(size);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    int status = Z_OK;
    std::size_t made = 0;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data() + made);
        z.avail_out = static_cast<uInt>(out.size() - made);
        status = deflate(&z, flush);
        made = out.size() - z.avail_out;
        // Done once the stream ends, or the flush is out with room to spare.
        if (status == Z_STREAM_END || (status == Z_OK && !last && z.avail_out > 0)) break;
        if (status != Z_OK && status != Z_BUF_ERROR) break;
        out.resize(out.size() * 2);
    }
    deflateEnd(&z);
    if (status != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0)
        throw std::runtime_error(std::string("zlib cannot deflate: ") + zError(status));
    return out.substr(0, made);
}

}  // namespace

PngBands::PngBands(int width, int depth, int height)
    : rowBytes_(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(depth / 8)), height_(height),
      rowsPerBand_(static_cast<int>(std::max<std::size_t>(1, kBandBytes / (rowBytes_ + 1)))) {}

std::vector<std::string> PngBands::encode(const std::uint8_t* samples, int count, const std::uint8_t* above) {
    if (count > height_ - next_) throw std::runtime_error("more rows than the image has");
    const int bands = (count + rowsPerBand_ - 1) / rowsPerBand_;
    const bool last = next_ + count == height_;
    const std::size_t filteredRow = rowBytes_ + 1;
    std::vector<std::string> out(static_cast<std::size_t>(bands));
    std::vector<unsigned long> adlers(out.size());
    std::vector<std::size_t> lengths(out.size());
    // The caller releases the samples to every task and each task releases
    // its bands to the caller, for ThreadSanitizer's sake: it sees neither
    // TBB's hand-over of a task nor its join, and took every task's reads of
    // the samples for races (each one slow to tell apart from the last).
    std::atomic<int> tasksDone{0};
    std::atomic<bool> handedOver{false};
    handedOver.store(true, std::memory_order_release);
    onThreads(fileThreads(), [&] {
        // A task a band (each a megabyte of rows): the simple partitioner
        // splits down to that and no further.
        tbb::parallel_for(tbb::blocked_range<int>(0, bands, 1), [&](const tbb::blocked_range<int>& range) {
            (void)handedOver.load(std::memory_order_acquire);
            {  // the task's buffers are gone before it releases its bands
                std::vector<std::uint8_t> filtered;
                std::string scratch;
                for (int b = range.begin(); b != range.end(); ++b) {
                    const int y0 = b * rowsPerBand_, y1 = std::min(count, y0 + rowsPerBand_);
                    filtered.resize(static_cast<std::size_t>(y1 - y0) * filteredRow);
                    // The Up filter reads the row above, across a band's top too:
                    // that is the filtering, which the decoder undoes row by row
                    // whatever the bands.
                    for (int y = y0; y < y1; ++y)
                        upFiltered(samples + static_cast<std::size_t>(y) * rowBytes_,
                                   y > 0 ? samples + static_cast<std::size_t>(y - 1) * rowBytes_ : above, rowBytes_,
                                   filtered.data() + static_cast<std::size_t>(y - y0) * filteredRow);
                    const auto at = static_cast<std::size_t>(b);
                    out[at] = deflated(filtered.data(), filtered.size(), last && b == bands - 1, scratch);
                    adlers[at] = adler32(1, filtered.data(), static_cast<uInt>(filtered.size()));
                    lengths[at] = filtered.size();
                }
            }
            tasksDone.fetch_add(1, std::memory_order_release);
        }, tbb::simple_partitioner());
    });
    (void)tasksDone.load(std::memory_order_acquire);
    for (std::size_t b = 0; b < out.size(); ++b)
        adler_ = adler32_combine(adler_, adlers[b], static_cast<z_off_t>(lengths[b]));
    if (next_ == 0 && !out.empty()) out.front().insert(0, zlibHeader());
    if (last && !out.empty())
        for (int shift = 24; shift >= 0; shift -= 8) out.back().push_back(static_cast<char>((adler_ >> shift) & 0xff));
    next_ += count;
    return out;
}

}  // namespace vexil::host

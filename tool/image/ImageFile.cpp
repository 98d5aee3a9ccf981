/*
 * Turns images into PNG or OpenEXR bytes and reads both back as linear floats, the format taken
 * from the path's extension unless the caller names it. A PendingFile sets up its target first;
 * its commit then encodes, writes to the descriptor and last of all commits the target, while
 * encodeImage makes its bytes in memory. readPlacedImage picks the reader, which gives the pixels
 * together with their place in the frame. The check functions throw a UsageError for options that
 * do not fit the format. The one shared state is the thread count set by useFileThreads.
 */
#include "tool/image/ImageFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <OpenEXR/ImfThreading.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"
#include "tool/base/SrgbDecode.h"
#include "tool/image/ExrCodec.h"
#include "tool/image/ExrInput.h"
#include "tool/image/ExrRows.h"
#include "tool/image/PixelsDigest.h"
#include "tool/image/InputFile.h"
#include "tool/image/OutputTarget.h"
#include "tool/image/PngCodec.h"
#include "tool/image/Transfer.h"

namespace vexil::host {

namespace {

// The extension with its dot, in lower case, or an empty string when the last component has none:
// "Shot.EXR" gives ".exr", while in "out.d/frame" the last dot comes before the last slash and
// does not count.
std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char of a non-ASCII name can hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The samples of a PNG, big-endian as the format stores them.
std::vector<png_byte> pngSamples(const Image& image, const PngEncoding& encoding) {
    const std::size_t bytesPerSample = encoding.depth == 16 ? 2 : 1;
    std::vector<png_byte> bytes;
    try {
        // One entry per byte, not per sample: 1920 x 1080 pixels are 6220800 samples, so 12441600
        // bytes at 16 bits.
        bytes.resize(image.rgb.size() * bytesPerSample);
    } catch (const std::bad_alloc&) {
        throw RuntimeError("out of memory: cannot allocate the " + std::to_string(encoding.depth) + "-bit samples of " +
                           std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels (" +
                           std::to_string(image.rgb.size() * bytesPerSample) +
                           " bytes) for the PNG");
    }
    // linear and displayCodes are passed on as one flag, so either of them gives the same bytes
    // here; they can differ only in what the header says.
    pngSampleBytes(image.rgb.data(), image.rgb.size(), encoding.depth, encoding.linear || encoding.displayCodes,
                   bytes.data());
    return bytes;
}

// The bytes libpng makes, appended to a string; out of memory is a
// std::bad_alloc through libpng's frames, which hold no destructors.
class StringSink : public PngSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    const char* put(const std::uint8_t* data, std::size_t size) override {
        out_.append(reinterpret_cast<const char*>(data), size);
        return nullptr;
    }

private:
    // A reference, so the string must outlive the sink; encodePng declares it first for that
    // reason.
    std::string& out_;
};

// The PNG stream of image: what a .png file holds and what the preview server
// sends, its texts ahead of the pixels.
std::string encodePng(const Image& image, const PngEncoding& encoding, Attributes texts, const std::string& digestKey,
                      const std::optional<ImageWindow>& place = std::nullopt) {
    const std::vector<png_byte> samples = pngSamples(image, encoding);
    if (!digestKey.empty()) {
        PixelsDigest digest;
        // The digest is taken over the PNG's sample bytes, not the floats, so it depends on the
        // depth and the transfer. It has to be in texts before begin, which is given them ahead of
        // the rows.
        digest.add(samples.data(), samples.size());
        setAttribute(texts, digestKey, digest.text());
    }
    std::string encoded;
    StringSink sink(encoded);
    PngWriter png(sink);
    bool done = false;
    try {
        done = png.begin(image.width, image.height, encoding, texts, PngTextChunks::TextWhereAscii, place);
        // Each step runs only if the one before it succeeded, so why() tells of the first that
        // failed.
        done = done && png.rows(samples.data(), image.height) && png.end();
    } catch (const std::bad_alloc&) {
        throw RuntimeError("out of memory while encoding the PNG (" + std::to_string(image.width) + " x " +
                           std::to_string(image.height) + " pixels)");
    }
    if (!done) throw RuntimeError(png.why());
    return encoded;
}

// All of bytes onto fd, or a RuntimeError naming the file.
void writeAll(int fd, const std::string& bytes, const std::string& name) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than it is offered, so the loop goes on from done until all
        // are out. An interrupted call is repeated; a call that writes nothing sets no errno and
        // is reported as EIO, which also keeps the loop from running forever.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw RuntimeError("cannot write " + name + ": " + std::strerror(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
}

void writePng(const Image& image, const PngEncoding& encoding, const Attributes& texts,
              const std::optional<ImageWindow>& window, const std::string& digestKey, int fd, const std::string& name) {
    std::string encoded;
    try {
        // The whole stream is encoded before a byte goes to fd, so a failure to encode leaves the
        // descriptor untouched.
        encoded = encodePng(image, encoding, texts, digestKey, window);
    } catch (const RuntimeError& error) {
        const std::string why = error.what();
        // An out of memory message already gives the image's size and is passed on as it is; other
        // reasons get the file's name in front.
        throw RuntimeError(why.starts_with("out of memory") ? why : "cannot write " + name + ": " + why);
    }
    writeAll(fd, encoded, name);
}

// An OpenEXR stream into memory; OpenEXR seeks back to fill in the line offsets.
class MemoryStream : public Imf::OStream {
public:
    MemoryStream() : Imf::OStream("(memory)") {}
    void write(const char c[], int n) override {
        // Grows only when the write passes the end, so that a write after seeking back replaces
        // bytes and keeps those behind them. With 100 bytes held, seekp(40) and a write of 8 leave
        // the size at 100 and the position at 48.
        if (position_ + n > bytes_.size()) bytes_.resize(position_ + n);
        std::memcpy(bytes_.data() + position_, c, static_cast<std::size_t>(n));
        position_ += static_cast<std::size_t>(n);
    }
    std::uint64_t tellp() override { return position_; }
    void seekp(std::uint64_t position) override { position_ = static_cast<std::size_t>(position); }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

void writeExr(const Image& image, const ExrEncoding& exr, const Attributes& texts,
              const std::optional<ImageWindow>& window, const std::string& digestKey, int fd, const std::string& name) {
    try {
        writeExrImage(fd, name, image, exr, texts, window, digestKey);
    } catch (const std::bad_alloc&) {
        throw RuntimeError("out of memory while encoding " + name + " (" + std::to_string(image.width) + " x " +
                           std::to_string(image.height) + " pixels)");
    }
}

std::string encodeExr(const Image& image, const ExrEncoding& exr, Attributes texts, const std::string& digestKey) {
    MemoryStream stream;
    try {
        const ExrSamples samples(image.rgb.data(), image.rgb.size(), exr.type);
        if (!digestKey.empty()) {
            PixelsDigest digest;
            samples.addTo(digest);
            // Set before the line writer is made, because its constructor takes the texts for the
            // header.
            setAttribute(texts, digestKey, digest.text());
        }
        ExrLineWriter lines(stream, image.width, image.height, exr, texts, std::nullopt);
        lines.write(samples, image.height);
        // The stream's bytes are complete only after close, since the line offsets are filled in
        // at the end; they must not be taken earlier.
        lines.close();
    } catch (const std::exception& error) {
        throw RuntimeError(std::string("cannot encode the image as OpenEXR: ") + error.what());
    }
    return std::move(stream.bytes());
}

// A file's claimed size, checked before any pixel is allocated: a small file
// can claim an image far beyond anything the tool makes, and compare would
// otherwise reserve gigabytes for it before finding the data missing.
bool readableSize(long long width, long long height) {
    // Takes long long so that a window's sides can be tested before they are narrowed to int. Zero
    // and negative sides are refused as well as those above kMaxSide.
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

void checkPngDepth(const PngEncoding& encoding) {
    if (encoding.depth != 8 && encoding.depth != 16)
        throw UsageError("invalid --depth " + std::to_string(encoding.depth) + "; expected 8 or 16");
}

// Makes the error without throwing it, so both readers can throw it at the point where they find
// the size.
RuntimeError tooLarge(const std::string& path, long long width, long long height) {
    return RuntimeError("cannot read " + path + ": the image is " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels; at most " + std::to_string(kMaxSide) +
                        " on either side can be read");
}

// A code of the file as linear light, by the transfer its chunks name: sRGB,
// a plain gamma, or linear data (gAMA 1.0); a file that names none is taken
// for sRGB, as viewers take it.
std::vector<float> pngDecodeTable(int depth, bool srgbTransfer, double gamma) {
    // The highest code, which stands for 1.0; the table has one entry more, so that every code
    // from 0 to levels is a valid index.
    const unsigned levels = depth == 16 ? 65535 : 255;
    std::vector<float> table(levels + 1);
    // An sRGB mark wins over a gamma, and a gamma of 0 means that the file names none. A gamma of
    // 0.45455 instead gives the exponent 2.2, so that code 128 of 255, about 0.502, becomes about
    // 0.22.
    const bool srgb = srgbTransfer || gamma == 0.0;
    for (unsigned code = 0; code <= levels; ++code) {
        const double x = static_cast<double>(code) / levels;
        double linear;
        if (srgb)
            linear = srgbDecode(x);
        else if (std::fabs(gamma - 1.0) < 1e-5)
            linear = x;
        else
            linear = std::pow(x, 1.0 / gamma);
        table[code] = static_cast<float>(linear);
    }
    return table;
}

PlacedImage readPng(const std::string& path) {
    const InputFile file(path);
    PngReader png(file.stream(), path);
    png.readInfo();
    // The depth after expansion, not as stored in the file; the row size, the table and the sample
    // lookup below all follow it.
    const int depth = png.expandToRgb();
    if (!readableSize(png.width(), png.height())) throw tooLarge(path, png.width(), png.height());
    const std::size_t width = static_cast<std::size_t>(png.width()), height = static_cast<std::size_t>(png.height());
    // Three samples a pixel, of one or two bytes: a row of 100 pixels takes 300 bytes at 8 bits
    // and 600 at 16. The row pointers below step through one block by this size.
    const std::size_t rowBytes = width * 3 * static_cast<std::size_t>(depth / 8);
    std::vector<png_byte> bytes(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = bytes.data() + y * rowBytes;
    png.readRgbRows(rows.data());

    const std::vector<float> decode = pngDecodeTable(depth, png.srgbTransfer(), png.gammaTransfer());
    // The pixels of a PNG fill their frame: the full size is the image's own, and both corners are
    // at 0, 0.
    PlacedImage placed{Image(png.width(), png.height()), ImageWindow{0, 0, png.width(), png.height(), 0, 0}};
    Image& image = placed.pixels;
    // At 16 bits sample i lies in bytes 2i and 2i + 1, high byte first: 0x12 and 0x34 make code
    // 0x1234, or 4660. At 8 bits the byte is itself the code.
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = decode[depth == 16 ? (bytes[2 * i] << 8) | bytes[2 * i + 1] : bytes[i]];
    return placed;
}

PlacedImage readExr(const std::string& path) {
    try {
        ExrInput input(path);
        Imf::InputFile& file = input.file();
        const Imath::Box2i window = file.header().dataWindow();
        // Window corners are inclusive, hence the 1: columns 10 to 19 are 10 pixels. The sum is
        // done in long long, as the difference of two ints can overflow an int.
        const long long width = static_cast<long long>(window.max.x) - window.min.x + 1;
        const long long height = static_cast<long long>(window.max.y) - window.min.y + 1;
        if (!readableSize(width, height)) throw tooLarge(path, width, height);
        // OpenEXR refuses windows that reach beyond half the int range, so
        // their sides fit in an int.
        const Imath::Box2i display = file.header().displayWindow();
        PlacedImage placed{Image(static_cast<int>(width), static_cast<int>(height)),
                           ImageWindow{display.min.x, display.min.y, display.max.x - display.min.x + 1,
                                       display.max.y - display.min.y + 1, window.min.x, window.min.y}};
        // The slices are tied to the data window, so its top-left pixel lands on the first float
        // even when the window does not start at 0, 0. OpenEXR converts half channels to the
        // floats asked for.
        file.setFrameBuffer(rgbSlices(Imf::FLOAT, reinterpret_cast<char*>(placed.pixels.rgb.data()), window));
        file.readPixels(window.min.y, window.max.y);
        return placed;
    } catch (const RuntimeError&) {
        // Errors such as tooLarge already name the path and must not be wrapped a second time
        // below.
        throw;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path + ": " + messageText(error.what()));
    }
}

}  // namespace

namespace {
// The count asked for, with 0 meaning no particular number. Relaxed access is enough because no
// other data is published through it.
std::atomic<int> g_fileThreads{0};
}  // namespace

// Zero or a negative count asks for every hardware thread. On a machine with 8, useFileThreads(0)
// gives OpenEXR 8 threads while fileThreads() returns 0, the request and not the number in use.
void useFileThreads(int threads) {
    // hardware_concurrency may return 0 when the number is unknown; one thread is used then.
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Imf::setGlobalThreadCount(threads > 0 ? threads : all);
    g_fileThreads.store(threads > 0 ? threads : 0, std::memory_order_relaxed);
}

int fileThreads() { return g_fileThreads.load(std::memory_order_relaxed); }

ImageFormat formatOf(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == ".png") return ImageFormat::Png;
    if (ext == ".exr") return ImageFormat::Exr;
    throw UsageError("unsupported output " + path + "; expected a .png or .exr file");
}

void checkPngEncoding(const PngEncoding& encoding, const std::string& output) {
    // The depth is checked before the output's name, as it always was.
    checkPngDepth(encoding);
    checkPngEncoding(encoding, formatOf(output), output);
}

void checkPngEncoding(const PngEncoding& encoding, ImageFormat format, const std::string& output) {
    checkPngDepth(encoding);
    // Encodings at depth 8 without linear pass for OpenEXR too, so a caller can hand over the
    // default PNG encoding whatever the format.
    if ((encoding.depth != 8 || encoding.linear) && format != ImageFormat::Png)
        throw UsageError("--depth and --linear apply to PNG output; " + output + " is OpenEXR, always linear floats");
}

// Only the type is set from the word; the other fields keep their defaults. The words are matched
// exactly, in lower case.
ExrEncoding exrEncodingOf(const std::string& type) {
    ExrEncoding encoding;
    if (type == "float") return encoding;
    encoding.type = ExrPixelType::Half;
    if (type == "half") return encoding;
    throw UsageError("invalid --type " + type + "; expected float or half");
}

namespace {

struct CompressionWord {
    ExrCompression compression;
    const char* word;
    bool lossy;
};
// Serves both directions, from word to value and back, and the lossy flag. The order matters to
// compressionWord, which falls back on index 3; the words listed in exrCompressionOf's message are
// kept separately and must follow changes here.
constexpr CompressionWord kCompressions[] = {
    {ExrCompression::None, "none", false},   {ExrCompression::Rle, "rle", false},
    {ExrCompression::Zips, "zips", false},   {ExrCompression::Zip, "zip", false},
    {ExrCompression::Piz, "piz", false},     {ExrCompression::Pxr24, "pxr24", true},
    {ExrCompression::B44, "b44", true},      {ExrCompression::B44a, "b44a", true},
    {ExrCompression::Dwaa, "dwaa", true},    {ExrCompression::Dwab, "dwab", true},
};

const CompressionWord& compressionWord(ExrCompression compression) {
    for (const CompressionWord& entry : kCompressions)
        if (entry.compression == compression) return entry;
    // For a value without an entry: the zip row, which is not lossy. The reference stays valid
    // because the table is static.
    return kCompressions[3];
}

}  // namespace

ExrCompression exrCompressionOf(const std::string& word) {
    for (const CompressionWord& entry : kCompressions)
        if (word == entry.word) return entry.compression;
    throw UsageError("invalid --compression " + word +
                     "; expected none, rle, zips, zip, piz, pxr24, b44, b44a, dwaa or dwab");
}

std::string exrCompressionName(ExrCompression compression) { return compressionWord(compression).word; }

bool isLossy(ExrCompression compression) { return compressionWord(compression).lossy; }

void checkExrEncoding(const ExrEncoding& encoding, const std::string& output) {
    checkExrEncoding(encoding, formatOf(output), output);
}

void checkExrEncoding(const ExrEncoding& encoding, ImageFormat format, const std::string& output) {
    if (format == ImageFormat::Exr) return;
    const std::string png = " applies to OpenEXR output; " + output + " is a PNG";
    if (encoding.type != ExrPixelType::Float)
        throw UsageError("--type half" + png + ", of 8 or 16 bits per channel (--depth)");
    if (encoding.compression)
        throw UsageError("--compression" + png + ", compressed by libpng's deflate");
    // A mip-mapped encoding is reported as --mipmap even when it is tiled as well, so the message
    // names one option.
    if (encoding.tiled() || encoding.mipmap) throw UsageError(std::string(encoding.mipmap ? "--mipmap" : "--tiled") + png);
}

PendingFile::PendingFile(const std::string& path) : PendingFile(path, formatOf(path)) {}

// Takes the format from the caller, so the path needs no known extension here. Exactly one of
// standardOutput_ and file_ is filled, and commit relies on that when it picks the descriptor.
PendingFile::PendingFile(const std::string& path, ImageFormat format) : path_(outputText(path)), format_(format) {
    if (isStandardOutput(path))
        standardOutput_.emplace();
    else
        file_.emplace(path);
}

// The encodings are used as given: nothing here calls checkPngEncoding or checkExrEncoding, so
// option errors have to be found before this point.
void PendingFile::commit(const Image& image, const PngEncoding& encoding, const ExrEncoding& exr,
                         const Attributes& texts, const std::optional<ImageWindow>& window,
                         const std::string& digestKey) {
    const int fd = file_ ? file_->descriptor() : standardOutput_->descriptor();
    if (format_ == ImageFormat::Png)
        writePng(image, encoding, texts, window, digestKey, fd, path_);
    else
        writeExr(image, exr, texts, window, digestKey, fd, path_);
    // Reached only when all bytes were written; an exception from either writer leaves the target
    // uncommitted.
    if (file_)
        file_->commit();
    else
        standardOutput_->commit();
}

std::string encodeImage(const Image& image, ImageFormat format, const PngEncoding& encoding, const ExrEncoding& exr,
                        const Attributes& texts, const std::string& digestKey) {
    // No window is passed in either case, so an encoded image in memory has no place in a larger
    // frame.
    return format == ImageFormat::Png ? encodePng(image, encoding, texts, digestKey)
                                      : encodeExr(image, exr, texts, digestKey);
}

PlacedImage readPlacedImage(const std::string& path) {
    struct stat info;
    // Tested before the extension, so a missing "a.jpg" is reported as missing and not as an
    // unsupported format.
    if (::stat(path.c_str(), &info) != 0) throw RuntimeError("image " + path + " does not exist");
    const std::string ext = lowerExtension(path);
    if (ext == ".png") return readPng(path);
    if (ext == ".exr") return readExr(path);
    throw UsageError("unsupported image " + path + "; expected a .png or .exr file");
}

// Drops the image's place in its frame, so an OpenEXR file with a smaller data window gives just
// that window's pixels. The floats are moved out of the temporary, not copied.
Image readImage(const std::string& path) { return std::move(readPlacedImage(path).pixels); }

}  // namespace vexil::host

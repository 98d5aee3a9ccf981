#include "tool/image/ImageFile.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfThreading.h>
#include <Imath/half.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <thread>
#include <vector>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/image/DescriptorStream.h"
#include "tool/image/Transfer.h"

namespace vexil::host {

namespace {

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The samples of a PNG, big-endian as the format stores them.
std::vector<png_byte> pngSamples(const Image& image, const PngEncoding& encoding) {
    const std::size_t bytesPerSample = encoding.depth == 16 ? 2 : 1;
    std::vector<png_byte> bytes;
    try {
        bytes.resize(image.rgb.size() * bytesPerSample);
    } catch (const std::bad_alloc&) {
        throw RuntimeError("out of memory: cannot allocate the " + std::to_string(encoding.depth) + "-bit samples of " +
                           std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels (" +
                           std::to_string(image.rgb.size() * bytesPerSample) +
                           " bytes) for the PNG");
    }
    pngSampleBytes(image.rgb.data(), image.rgb.size(), encoding.depth, encoding.linear, bytes.data());
    return bytes;
}

constexpr std::size_t kPngMessage = 256;

// libpng reports through these: the message is kept and the write unwinds by
// libpng's own longjmp, back into encodePngInto.
void pngError(png_structp png, png_const_charp message) {
    std::snprintf(static_cast<char*>(png_get_error_ptr(png)), kPngMessage, "%s", message);
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}
void appendPngBytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
void flushNothing(png_structp) {}

// Encodes the samples onto out; false with the reason in why. Only plain data
// lives in this frame, as a longjmp out of libpng requires (out is the caller's).
bool encodePngInto(std::string* out, const png_byte* samples, int width, int height, const PngEncoding& encoding,
                   const png_text* texts, int textCount, char* why) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, why, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPngBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), encoding.depth,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (encoding.linear)
        png_set_gAMA_fixed(png, info, PNG_GAMMA_LINEAR);
    else
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (textCount > 0) png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    const std::size_t row = static_cast<std::size_t>(width) * 3 * (encoding.depth / 8);
    for (int y = 0; y < height; ++y) png_write_row(png, samples + static_cast<std::size_t>(y) * row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The record as text chunks ahead of the image data (pointing into attributes):
// tEXt where the text is ASCII, iTXt (UTF-8) where it is not, uncompressed
// so that any tool shows them.
std::vector<png_text> pngTexts(const Attributes& attributes) {
    std::vector<png_text> texts;
    for (const auto& [key, text] : attributes) {
        png_text chunk{};
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        chunk.compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(key.c_str());
        chunk.text = const_cast<char*>(text.c_str());
        chunk.text_length = text.size();
        texts.push_back(chunk);
    }
    return texts;
}

// The PNG stream of image: what a .png file holds and what the preview server sends.
// The record of how the image was made, then the labels of a window or frame.
Attributes textsOf(const Attributes& record, const ImageLabels& labels) {
    Attributes texts = record;
    texts.insert(texts.end(), labels.text.begin(), labels.text.end());
    return texts;
}

std::string encodePng(const Image& image, const PngEncoding& encoding, const Attributes& record,
                      const ImageLabels& labels) {
    const std::vector<png_byte> samples = pngSamples(image, encoding);
    const Attributes attributes = textsOf(record, labels);
    const std::vector<png_text> texts = pngTexts(attributes);
    std::string encoded;
    char message[kPngMessage] = "libpng could not start";
    bool done = false;
    try {
        done = encodePngInto(&encoded, samples.data(), image.width, image.height, encoding, texts.data(),
                             static_cast<int>(texts.size()), message);
    } catch (const std::bad_alloc&) {
        // Thrown by the byte sink; libpng's frames between have no destructors to skip.
        throw RuntimeError("out of memory while encoding the PNG (" + std::to_string(image.width) + " x " +
                           std::to_string(image.height) + " pixels)");
    }
    if (!done) throw RuntimeError(message);
    return encoded;
}

// All of bytes onto fd, or a RuntimeError naming the file.
void writeAll(int fd, const std::string& bytes, const std::string& name) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw RuntimeError("cannot write " + name + ": " + std::strerror(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
}

void writePng(const Image& image, const PngEncoding& encoding, const Attributes& record, const ImageLabels& labels,
              int fd, const std::string& name) {
    std::string encoded;
    try {
        encoded = encodePng(image, encoding, record, labels);
    } catch (const RuntimeError& error) {
        const std::string why = error.what();
        throw RuntimeError(why.starts_with("out of memory") ? why : "cannot write " + name + ": " + why);
    }
    writeAll(fd, encoded, name);
}

// An OpenEXR stream into memory; OpenEXR seeks back to fill in the line offsets.
class MemoryStream : public Imf::OStream {
public:
    MemoryStream() : Imf::OStream("(memory)") {}
    void write(const char c[], int n) override {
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

// The one EXR encoder, onto any OpenEXR stream: float or half channels (half
// from Imath's own rounding of each float), the record of how the image was
// made and any labels as string attributes, and a window of a larger image in
// its place: its data window inside the full display window.
void writeExrTo(const Image& image, const ExrEncoding& exr, const Attributes& record, const ImageLabels& labels,
                Imf::OStream& stream) {
    const bool half = exr.type == ExrPixelType::Half;
    const Imf::PixelType type = half ? Imf::HALF : Imf::FLOAT;
    const Imath::Box2i data(Imath::V2i(labels.x, labels.y),
                            Imath::V2i(labels.x + image.width - 1, labels.y + image.height - 1));
    Imf::Header header =
        labels.fullWidth > 0
            ? Imf::Header(Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(labels.fullWidth - 1, labels.fullHeight - 1)), data)
            : Imf::Header(image.width, image.height);
    for (const auto& [key, text] : textsOf(record, labels)) header.insert(key, Imf::StringAttribute(text));
    for (const char* channel : {"R", "G", "B"}) header.channels().insert(channel, Imf::Channel(type));
    Imf::OutputFile file(stream, header);
    std::vector<Imath::half> halves;
    if (half) halves.assign(image.rgb.begin(), image.rgb.end());
    char* base = half ? reinterpret_cast<char*>(halves.data())
                      : reinterpret_cast<char*>(const_cast<float*>(image.rgb.data()));
    const std::size_t sample = half ? sizeof(Imath::half) : sizeof(float);
    const std::size_t pixel = 3 * sample;
    // Slices are addressed by the data window's absolute coordinates.
    Imf::FrameBuffer frame;
    frame.insert("R", Imf::Slice::Make(type, base, header.dataWindow(), pixel));
    frame.insert("G", Imf::Slice::Make(type, base + sample, header.dataWindow(), pixel));
    frame.insert("B", Imf::Slice::Make(type, base + 2 * sample, header.dataWindow(), pixel));
    file.setFrameBuffer(frame);
    file.writePixels(image.height);
}

void writeExr(const Image& image, const ExrEncoding& exr, const Attributes& record, const ImageLabels& labels,
              int fd, const std::string& name) {
    DescriptorStream stream(fd, name);
    try {
        writeExrTo(image, exr, record, labels, stream);
    } catch (const std::bad_alloc&) {
        throw RuntimeError("out of memory while encoding " + name + " (" + std::to_string(image.width) + " x " +
                           std::to_string(image.height) + " pixels)");
    } catch (const std::exception& error) {
        throw RuntimeError("cannot write " + name + ": " + (stream.failure().empty() ? error.what() : stream.failure()));
    }
    // The closing writes (the table of line offsets) fail silently in OpenEXR.
    if (!stream.failure().empty()) throw RuntimeError("cannot write " + name + ": " + stream.failure());
}

std::string encodeExr(const Image& image, const ExrEncoding& exr, const Attributes& record) {
    MemoryStream stream;
    try {
        writeExrTo(image, exr, record, {}, stream);
    } catch (const std::exception& error) {
        throw RuntimeError(std::string("cannot encode the image as OpenEXR: ") + error.what());
    }
    return std::move(stream.bytes());
}

// A file's claimed size, checked before any pixel is allocated: a small file
// can claim an image far beyond anything the tool makes, and compare would
// otherwise reserve gigabytes for it before finding the data missing.
bool readableSize(long long width, long long height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

RuntimeError tooLarge(const std::string& path, long long width, long long height) {
    return RuntimeError("cannot read " + path + ": the image is " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels; at most " + std::to_string(kMaxSide) +
                        " on either side can be read");
}

// What a PNG's header and chunks say, read before any pixel.
struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int depth = 8;
    bool srgb = false;
    double gamma = 0.0;  // the gAMA chunk's encoding gamma; 0 without one
};

// The two halves of reading a PNG with libpng, each in a frame of plain data
// as a longjmp out of libpng requires; the rows' storage is the caller's.
// Every colour type comes out as RGB of 8 or 16 bits, without alpha.
bool readPngHeader(png_structp png, png_infop info, std::FILE* file, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    int intent = 0;
    header->srgb = png_get_valid(png, info, PNG_INFO_sRGB) && png_get_sRGB(png, info, &intent);
    double gamma = 0.0;
    if (png_get_valid(png, info, PNG_INFO_gAMA) && png_get_gAMA(png, info, &gamma)) header->gamma = gamma;
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->depth = png_get_bit_depth(png, info);
    return png_get_channels(png, info) == 3 && (header->depth == 8 || header->depth == 16) &&
           png_get_rowbytes(png, info) == static_cast<std::size_t>(header->width) * 3 * (header->depth / 8);
}

bool readPngRows(png_structp png, png_infop info, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// A code of the file as linear light, by the transfer its chunks name: sRGB,
// a plain gamma, or linear data (gAMA 1.0); a file that names none is taken
// for sRGB, as viewers take it.
std::vector<float> pngDecodeTable(const PngHeader& header) {
    const unsigned levels = header.depth == 16 ? 65535 : 255;
    std::vector<float> table(levels + 1);
    const bool srgb = header.srgb || header.gamma == 0.0;
    for (unsigned code = 0; code <= levels; ++code) {
        const double x = static_cast<double>(code) / levels;
        double linear;
        if (srgb)
            linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        else if (std::fabs(header.gamma - 1.0) < 1e-5)
            linear = x;
        else
            linear = std::pow(x, 1.0 / header.gamma);
        table[code] = static_cast<float>(linear);
    }
    return table;
}

Image readPng(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw RuntimeError("cannot read " + path + ": " + std::strerror(errno));
    char message[kPngMessage] = "not a PNG file";
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const auto fail = [&](const std::string& why) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return RuntimeError("cannot read " + path + ": " + why);
    };
    PngHeader header;
    if (!info || !readPngHeader(png, info, file, &header)) throw fail(message);
    if (!readableSize(header.width, header.height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        throw tooLarge(path, header.width, header.height);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(header.width) * 3 * (header.depth / 8);
    std::vector<png_byte> bytes(rowBytes * header.height);
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = bytes.data() + y * rowBytes;
    if (!readPngRows(png, info, rows.data())) throw fail(message);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);

    const std::vector<float> decode = pngDecodeTable(header);
    Image image(static_cast<int>(header.width), static_cast<int>(header.height));
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = decode[header.depth == 16 ? (bytes[2 * i] << 8) | bytes[2 * i + 1] : bytes[i]];
    return image;
}

Image readExr(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        const long long width = static_cast<long long>(window.max.x) - window.min.x + 1;
        const long long height = static_cast<long long>(window.max.y) - window.min.y + 1;
        if (!readableSize(width, height)) throw tooLarge(path, width, height);
        Image image(static_cast<int>(width), static_cast<int>(height));
        Imf::FrameBuffer frame;
        const std::size_t pixel = 3 * sizeof(float);
        // The slices are addressed by the window's absolute coordinates. Slice::Make
        // places their base without pointer arithmetic that would leave the image
        // (a window away from the origin, or below it, put it far outside: undefined).
        frame.insert("R", Imf::Slice::Make(Imf::FLOAT, image.rgb.data(), window, pixel));
        frame.insert("G", Imf::Slice::Make(Imf::FLOAT, image.rgb.data() + 1, window, pixel));
        frame.insert("B", Imf::Slice::Make(Imf::FLOAT, image.rgb.data() + 2, window, pixel));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        return image;
    } catch (const RuntimeError&) {
        throw;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path + ": " + error.what());
    }
}

}  // namespace

void useFileThreads(int threads) {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Imf::setGlobalThreadCount(threads > 0 ? threads : all);
}

ImageFormat formatOf(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == ".png") return ImageFormat::Png;
    if (ext == ".exr") return ImageFormat::Exr;
    throw UsageError("unsupported output " + path + "; expected a .png or .exr file");
}

void checkPngEncoding(const PngEncoding& encoding, const std::string& output) {
    if (encoding.depth != 8 && encoding.depth != 16)
        throw UsageError("invalid --depth " + std::to_string(encoding.depth) + "; expected 8 or 16");
    if ((encoding.depth != 8 || encoding.linear) && formatOf(output) != ImageFormat::Png)
        throw UsageError("--depth and --linear apply to PNG output; " + output + " is OpenEXR, always linear floats");
}

ExrEncoding exrEncodingOf(const std::string& type) {
    if (type == "float") return {ExrPixelType::Float};
    if (type == "half") return {ExrPixelType::Half};
    throw UsageError("invalid --type " + type + "; expected float or half");
}

void checkExrEncoding(const ExrEncoding& encoding, const std::string& output) {
    if (encoding.type != ExrPixelType::Float && formatOf(output) != ImageFormat::Exr)
        throw UsageError("--type half applies to OpenEXR output; " + output +
                         " is a PNG, of 8 or 16 bits per channel (--depth)");
}

PendingFile::PendingFile(const std::string& path) : path_(path), format_(formatOf(path)), file_(path) {}

void PendingFile::commit(const Image& image, const PngEncoding& encoding, const ExrEncoding& exr,
                         const ImageLabels& labels) {
    if (format_ == ImageFormat::Png)
        writePng(image, encoding, {}, labels, file_.descriptor(), path_);
    else
        writeExr(image, exr, {}, labels, file_.descriptor(), path_);
    file_.commit();
}

std::string encodeImage(const Image& image, ImageFormat format, const PngEncoding& encoding, const ExrEncoding& exr,
                        const Attributes& record) {
    return format == ImageFormat::Png ? encodePng(image, encoding, record, {}) : encodeExr(image, exr, record);
}

Image readImage(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) throw RuntimeError("image " + path + " does not exist");
    const std::string ext = lowerExtension(path);
    if (ext == ".png") return readPng(path);
    if (ext == ".exr") return readExr(path);
    throw UsageError("unsupported image " + path + "; expected a .png or .exr file");
}

}  // namespace vexil::host

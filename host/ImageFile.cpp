#include "host/ImageFile.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

#include "host/DescriptorStream.h"
#include "host/Errors.h"
#include "host/Limits.h"
#include "host/Transfer.h"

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
    if (encoding.depth == 16) {
        const auto code = encoding.linear ? linearCode16 : srgbCode16;
        for (std::size_t i = 0; i < image.rgb.size(); ++i) {
            const std::uint16_t v = code(image.rgb[i]);
            bytes[2 * i] = static_cast<png_byte>(v >> 8);
            bytes[2 * i + 1] = static_cast<png_byte>(v & 0xFF);
        }
    } else {
        const auto code = encoding.linear ? linearCode8 : srgbCode8;
        for (std::size_t i = 0; i < image.rgb.size(); ++i) bytes[i] = code(image.rgb[i]);
    }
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
                   const png_text* text, int textCount, char* why) {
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
    if (textCount > 0) png_set_text(png, info, text, textCount);
    png_write_info(png, info);
    const std::size_t row = static_cast<std::size_t>(width) * 3 * (encoding.depth / 8);
    for (int y = 0; y < height; ++y) png_write_row(png, samples + static_cast<std::size_t>(y) * row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The PNG stream of image: what a .png file holds and what the preview server sends.
std::string encodePng(const Image& image, const PngEncoding& encoding, const ImageLabels& labels = {}) {
    const std::vector<png_byte> samples = pngSamples(image, encoding);
    std::vector<png_text> text(labels.text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        text[k].compression = PNG_ITXT_COMPRESSION_NONE;  // UTF-8, as the values may be
        text[k].key = const_cast<char*>(labels.text[k].first.c_str());
        text[k].text = const_cast<char*>(labels.text[k].second.c_str());
        text[k].itxt_length = labels.text[k].second.size();
    }
    std::string encoded;
    char message[kPngMessage] = "libpng could not start";
    bool done = false;
    try {
        done = encodePngInto(&encoded, samples.data(), image.width, image.height, encoding, text.data(),
                             static_cast<int>(text.size()), message);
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

void writePng(const Image& image, const PngEncoding& encoding, const ImageLabels& labels, int fd,
              const std::string& name) {
    std::string encoded;
    try {
        encoded = encodePng(image, encoding, labels);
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

// The one EXR encoder, onto any OpenEXR stream.
void writeExrTo(const Image& image, Imf::OStream& stream, const ImageLabels& labels = {}) {
    // A window of a larger image keeps its place: its data window inside the full display window.
    const Imath::Box2i data(Imath::V2i(labels.x, labels.y),
                            Imath::V2i(labels.x + image.width - 1, labels.y + image.height - 1));
    Imf::Header header = labels.fullWidth > 0
                             ? Imf::Header(Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(labels.fullWidth - 1, labels.fullHeight - 1)), data)
                             : Imf::Header(image.width, image.height);
    for (const auto& [name, value] : labels.text) header.insert(name, Imf::StringAttribute(value));
    for (const char* channel : {"R", "G", "B"}) header.channels().insert(channel, Imf::Channel(Imf::FLOAT));
    Imf::OutputFile file(stream, header);
    Imf::FrameBuffer frame;
    float* base = const_cast<float*>(image.rgb.data());
    const std::size_t pixel = 3 * sizeof(float);
    // Slices are addressed by the data window's absolute coordinates.
    frame.insert("R", Imf::Slice::Make(Imf::FLOAT, base, header.dataWindow(), pixel));
    frame.insert("G", Imf::Slice::Make(Imf::FLOAT, base + 1, header.dataWindow(), pixel));
    frame.insert("B", Imf::Slice::Make(Imf::FLOAT, base + 2, header.dataWindow(), pixel));
    file.setFrameBuffer(frame);
    file.writePixels(image.height);
}

void writeExr(const Image& image, const ImageLabels& labels, int fd, const std::string& name) {
    DescriptorStream stream(fd, name);
    try {
        writeExrTo(image, stream, labels);
    } catch (const std::bad_alloc&) {
        throw RuntimeError("out of memory while encoding " + name + " (" + std::to_string(image.width) + " x " +
                           std::to_string(image.height) + " pixels)");
    } catch (const std::exception& error) {
        throw RuntimeError("cannot write " + name + ": " + (stream.failure().empty() ? error.what() : stream.failure()));
    }
    // The closing writes (the table of line offsets) fail silently in OpenEXR.
    if (!stream.failure().empty()) throw RuntimeError("cannot write " + name + ": " + stream.failure());
}

std::string encodeExr(const Image& image) {
    MemoryStream stream;
    try {
        writeExrTo(image, stream);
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

Image readPng(const std::string& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw RuntimeError("cannot read " + path + ": " + png.message);
    if (!readableSize(png.width, png.height)) {
        png_image_free(&png);
        throw tooLarge(path, png.width, png.height);
    }
    // libpng decodes what the file's chunks say (sRGB, a gamma, or linear data)
    // to linear 16-bit values: the light the image stands for, as in an EXR.
    png.format = PNG_FORMAT_LINEAR_RGB;
    std::vector<png_uint_16> samples(PNG_IMAGE_SIZE(png) / sizeof(png_uint_16));
    if (!png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        throw RuntimeError("cannot read " + path + ": " + why);
    }
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    for (std::size_t i = 0; i < samples.size(); ++i) image.rgb[i] = samples[i] / 65535.0f;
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

PendingFile::PendingFile(const std::string& path) : path_(path), format_(formatOf(path)), file_(path) {}

void PendingFile::commit(const Image& image, const PngEncoding& encoding, const ImageLabels& labels) {
    if (format_ == ImageFormat::Png)
        writePng(image, encoding, labels, file_.descriptor(), path_);
    else
        writeExr(image, labels, file_.descriptor(), path_);
    file_.commit();
}

std::string encodeImage(const Image& image, ImageFormat format, const PngEncoding& encoding) {
    return format == ImageFormat::Png ? encodePng(image, encoding) : encodeExr(image);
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

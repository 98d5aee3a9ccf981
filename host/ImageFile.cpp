#include "host/ImageFile.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

#include "host/Errors.h"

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

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The PNG stream of image: what a .png file holds and what the preview server sends.
std::string encodePng(const Image& image) {
    std::vector<png_byte> bytes(image.rgb.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const float v = image.rgb[i];
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN becomes 0
        bytes[i] = static_cast<png_byte>(std::lround(clamped * 255.0f));
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // A first guess well above what lines compress to; libpng names the size when it is short.
    std::string encoded(bytes.size() / 2 + 1024, '\0');
    for (;;) {
        png_alloc_size_t size = encoded.size();
        if (png_image_write_to_memory(&png, encoded.data(), &size, 0, bytes.data(), 0, nullptr)) {
            encoded.resize(size);
            return encoded;
        }
        if (size <= encoded.size()) {
            const std::string why = png.message;
            png_image_free(&png);
            throw RuntimeError(why);
        }
        encoded.resize(size);
    }
}

void writeBytes(const std::string& bytes, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw RuntimeError("cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int error = errno;
    if (std::fclose(file) != 0 || !written)
        throw RuntimeError("cannot write " + path + ": " + std::strerror(written ? errno : error));
}

void writePng(const Image& image, const std::string& path) {
    std::string encoded;
    try {
        encoded = encodePng(image);
    } catch (const RuntimeError& error) {
        throw RuntimeError("cannot write " + path + ": " + error.what());
    }
    writeBytes(encoded, path);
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

// Target: a file name, or an Imf::OStream.
template <typename Target>
void writeExrTo(const Image& image, Target& target) {
    Imf::Header header(image.width, image.height);
    for (const char* name : {"R", "G", "B"}) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    Imf::OutputFile file(target, header);
    Imf::FrameBuffer frame;
    char* base = reinterpret_cast<char*>(const_cast<float*>(image.rgb.data()));
    const std::size_t pixel = 3 * sizeof(float);
    const std::size_t row = pixel * image.width;
    frame.insert("R", Imf::Slice(Imf::FLOAT, base, pixel, row));
    frame.insert("G", Imf::Slice(Imf::FLOAT, base + sizeof(float), pixel, row));
    frame.insert("B", Imf::Slice(Imf::FLOAT, base + 2 * sizeof(float), pixel, row));
    file.setFrameBuffer(frame);
    file.writePixels(image.height);
}

void writeExr(const Image& image, const std::string& path) {
    try {
        const char* name = path.c_str();
        writeExrTo(image, name);
    } catch (const std::exception& error) {
        throw RuntimeError("cannot write " + path + ": " + error.what());
    }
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

Image readPng(const std::string& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw RuntimeError("cannot read " + path + ": " + png.message);
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        throw RuntimeError("cannot read " + path + ": " + why);
    }
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    for (std::size_t i = 0; i < bytes.size(); ++i) image.rgb[i] = bytes[i] / 255.0f;
    return image;
}

Image readExr(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        Image image(window.max.x - window.min.x + 1, window.max.y - window.min.y + 1);
        Imf::FrameBuffer frame;
        const std::size_t pixel = 3 * sizeof(float);
        const std::size_t row = pixel * image.width;
        char* base = reinterpret_cast<char*>(image.rgb.data()) - window.min.x * pixel - window.min.y * row;
        frame.insert("R", Imf::Slice(Imf::FLOAT, base, pixel, row));
        frame.insert("G", Imf::Slice(Imf::FLOAT, base + sizeof(float), pixel, row));
        frame.insert("B", Imf::Slice(Imf::FLOAT, base + 2 * sizeof(float), pixel, row));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        return image;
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

PendingFile::PendingFile(const std::string& path) : path_(path), format_(formatOf(path)) {
    const std::string directory = directoryOf(path);
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw RuntimeError("output directory " + directory + " does not exist");
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw RuntimeError("output " + path + " is a directory; expected a file name");
    std::string pattern = path + ".vexil-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw RuntimeError("output directory " + directory + " is not writable: " + std::strerror(errno));
    ::close(fd);
    temporary_ = name.data();
}

PendingFile::~PendingFile() {
    if (!committed_) ::unlink(temporary_.c_str());
}

void PendingFile::commit(const Image& image) {
    if (format_ == ImageFormat::Png)
        writePng(image, temporary_);
    else
        writeExr(image, temporary_);
    // The temporary file was made private by mkstemp; the image gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary_.c_str(), 0666 & ~mask);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
        throw RuntimeError("cannot write " + path_ + ": " + std::strerror(errno));
    committed_ = true;
}

std::string encodeImage(const Image& image, ImageFormat format) {
    return format == ImageFormat::Png ? encodePng(image) : encodeExr(image);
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

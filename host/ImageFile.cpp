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
#include <vector>

#include "host/Errors.h"
#include "host/Limits.h"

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

void writePng(const Image& image, const std::string& path) {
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
    if (!png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        throw RuntimeError("cannot write " + path + ": " + why);
    }
}

void writeExr(const Image& image, const std::string& path) {
    try {
        Imf::Header header(image.width, image.height);
        for (const char* name : {"R", "G", "B"}) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
        Imf::OutputFile file(path.c_str(), header);
        Imf::FrameBuffer frame;
        char* base = reinterpret_cast<char*>(const_cast<float*>(image.rgb.data()));
        const std::size_t pixel = 3 * sizeof(float);
        const std::size_t row = pixel * image.width;
        frame.insert("R", Imf::Slice(Imf::FLOAT, base, pixel, row));
        frame.insert("G", Imf::Slice(Imf::FLOAT, base + sizeof(float), pixel, row));
        frame.insert("B", Imf::Slice(Imf::FLOAT, base + 2 * sizeof(float), pixel, row));
        file.setFrameBuffer(frame);
        file.writePixels(image.height);
    } catch (const std::exception& error) {
        throw RuntimeError("cannot write " + path + ": " + error.what());
    }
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

Image readImage(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) throw RuntimeError("image " + path + " does not exist");
    const std::string ext = lowerExtension(path);
    if (ext == ".png") return readPng(path);
    if (ext == ".exr") return readExr(path);
    throw UsageError("unsupported image " + path + "; expected a .png or .exr file");
}

}  // namespace vexil::host

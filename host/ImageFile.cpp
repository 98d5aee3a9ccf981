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

#include "host/DescriptorStream.h"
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

// The 8-bit samples of a PNG: clamped to [0, 1] and rounded.
std::vector<png_byte> pngBytes(const Image& image) {
    std::vector<png_byte> bytes;
    try {
        bytes.resize(image.rgb.size());
    } catch (const std::bad_alloc&) {
        throw RuntimeError("out of memory: cannot allocate the 8-bit samples of " + std::to_string(image.width) +
                           " x " + std::to_string(image.height) + " pixels (" + std::to_string(image.rgb.size()) +
                           " bytes) for the PNG");
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const float v = image.rgb[i];
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN becomes 0
        bytes[i] = static_cast<png_byte>(std::lround(clamped * 255.0f));
    }
    return bytes;
}

// Writes through a stream of its own on a duplicate of fd, so that closing
// the stream leaves fd open.
void writePng(const Image& image, int fd, const std::string& name) {
    const std::vector<png_byte> bytes = pngBytes(image);
    const int copy = ::dup(fd);
    std::FILE* file = copy < 0 ? nullptr : ::fdopen(copy, "wb");
    if (!file) {
        const int error = errno;
        if (copy >= 0) ::close(copy);
        throw RuntimeError("cannot write " + name + ": " + std::strerror(error));
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    errno = 0;
    const bool encoded = png_image_write_to_stdio(&png, file, 0, bytes.data(), 0, nullptr);
    std::string why;
    if (!encoded) {
        why = png.message;
        if (errno) why += std::string(": ") + std::strerror(errno);
        png_image_free(&png);
    }
    // A full disk may show only when the last buffer goes out.
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (why.empty() && !(flushed && closed)) why = std::strerror(error ? error : EIO);
    if (!why.empty()) throw RuntimeError("cannot write " + name + ": " + why);
}

void writeExr(const Image& image, int fd, const std::string& name) {
    DescriptorStream stream(fd, name);
    try {
        Imf::Header header(image.width, image.height);
        for (const char* channel : {"R", "G", "B"}) header.channels().insert(channel, Imf::Channel(Imf::FLOAT));
        Imf::OutputFile file(stream, header);
        Imf::FrameBuffer frame;
        char* base = reinterpret_cast<char*>(const_cast<float*>(image.rgb.data()));
        const std::size_t pixel = 3 * sizeof(float);
        const std::size_t row = pixel * image.width;
        frame.insert("R", Imf::Slice(Imf::FLOAT, base, pixel, row));
        frame.insert("G", Imf::Slice(Imf::FLOAT, base + sizeof(float), pixel, row));
        frame.insert("B", Imf::Slice(Imf::FLOAT, base + 2 * sizeof(float), pixel, row));
        file.setFrameBuffer(frame);
        file.writePixels(image.height);
    } catch (const std::bad_alloc&) {
        throw RuntimeError("out of memory while encoding " + name + " (" + std::to_string(image.width) + " x " +
                           std::to_string(image.height) + " pixels)");
    } catch (const std::exception& error) {
        throw RuntimeError("cannot write " + name + ": " + (stream.failure().empty() ? error.what() : stream.failure()));
    }
    // The closing writes (the table of line offsets) fail silently in OpenEXR.
    if (!stream.failure().empty()) throw RuntimeError("cannot write " + name + ": " + stream.failure());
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

PendingFile::PendingFile(const std::string& path) : path_(path), format_(formatOf(path)), file_(path) {}

void PendingFile::commit(const Image& image) {
    if (format_ == ImageFormat::Png)
        writePng(image, file_.descriptor(), path_);
    else
        writeExr(image, file_.descriptor(), path_);
    file_.commit();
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

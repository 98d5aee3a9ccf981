#include "tool/image/ImageMetadata.h"

#include <png.h>
#include <sys/stat.h>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <cstdio>
#include <memory>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/image/ImageFile.h"

namespace vexil::host {

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kPngMessage = 256;

void pngError(png_structp png, png_const_charp message) {
    std::snprintf(static_cast<char*>(png_get_error_ptr(png)), kPngMessage, "%s", message);
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Copies the texts of info onto out; false when memory runs out (nothing may
// throw through the frame that libpng jumps back into).
bool takeTexts(png_structp png, png_infop info, Attributes* out) noexcept {
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    try {
        for (int k = 0; k < count; ++k) out->emplace_back(texts[k].key, texts[k].text ? texts[k].text : "");
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The text chunks before the image data and, when the image is of a size the
// tool reads, those after it too (reading through the rows, one at a time).
// Only plain data lives in this frame, as a longjmp out of libpng requires.
bool readPngTexts(std::FILE* file, Attributes* out, unsigned char* row, std::size_t rowBytes, char* why) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, why, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    png_infop end = info ? png_create_info_struct(png) : nullptr;
    if (!end || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    bool done = takeTexts(png, info, out);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (done && row && width <= kMaxSide && height <= kMaxSide) {
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) <= rowBytes) {
            for (int pass = 0; pass < passes; ++pass)
                for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
            png_read_end(png, end);
            done = takeTexts(png, end, out);
        }
    }
    png_destroy_read_struct(&png, &info, &end);
    if (!done) std::snprintf(why, kPngMessage, "out of memory");
    return done;
}

Attributes readPngAttributes(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw RuntimeError("cannot read " + path);
    // The widest row the tool reads: 16-bit RGBA.
    const std::size_t rowBytes = static_cast<std::size_t>(kMaxSide) * 8;
    std::vector<unsigned char> row(rowBytes);
    Attributes attributes;
    char message[kPngMessage] = "libpng could not start";
    if (!readPngTexts(file.get(), &attributes, row.data(), rowBytes, message))
        throw RuntimeError("cannot read " + path + ": " + message);
    return attributes;
}

Attributes readExrAttributes(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        Attributes attributes;
        for (auto at = file.header().begin(); at != file.header().end(); ++at)
            if (const auto* text = dynamic_cast<const Imf::StringAttribute*>(&at.attribute()))
                attributes.emplace_back(at.name(), text->value());
        return attributes;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path + ": " + error.what());
    }
}

}  // namespace

Attributes readImageAttributes(const std::string& path) {
    ImageFormat format;
    try {
        format = formatOf(path);
    } catch (const UsageError&) {
        throw UsageError("unsupported image " + path + "; expected a .png or .exr file");
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) throw RuntimeError("image " + path + " does not exist");
    return format == ImageFormat::Png ? readPngAttributes(path) : readExrAttributes(path);
}

}  // namespace vexil::host

#include "tool/image/PngRows.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool/base/Errors.h"
#include "tool/image/Transfer.h"

namespace vexil::host {

constexpr std::size_t kMessage = 256;

struct PngRows::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    int fd = -1;
    std::string name;
    int width = 0;
    PngEncoding encoding;
    std::vector<png_byte> row;
    char why[kMessage] = "libpng could not start";
};

namespace {

using State = PngRows::State;

void complain(png_structp png, png_const_charp message) {
    std::snprintf(static_cast<State*>(png_get_error_ptr(png))->why, kMessage, "%s", message);
    png_longjmp(png, 1);
}
void quiet(png_structp, png_const_charp) {}

void writeBytes(png_structp png, png_bytep data, png_size_t size) {
    State* state = static_cast<State*>(png_get_io_ptr(png));
    while (size > 0) {
        const ssize_t n = ::write(state->fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) png_error(png, n < 0 ? std::strerror(errno) : "no room for more data");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}
void flushNothing(png_structp) {}

// Each step into libpng from a frame of plain data, which its longjmp may leave.
bool begin(State* s, int height, const png_text* text, int textCount) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_write_fn(s->png, s, writeBytes, flushNothing);
    png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(s->width), static_cast<png_uint_32>(height),
                 s->encoding.depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (s->encoding.linear)
        png_set_gAMA_fixed(s->png, s->info, PNG_GAMMA_LINEAR);
    else
        png_set_sRGB(s->png, s->info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (textCount > 0) png_set_text(s->png, s->info, text, textCount);
    png_write_info(s->png, s->info);
    return true;
}

bool writeRow(State* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_write_row(s->png, s->row.data());
    return true;
}

bool end(State* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_write_end(s->png, nullptr);
    return true;
}

}  // namespace

PngRows::PngRows(int fd, const std::string& name, int width, int height, const PngEncoding& encoding,
                 const ImageLabels& labels)
    : state_(std::make_unique<State>()) {
    State* s = state_.get();
    s->fd = fd;
    s->name = name;
    s->width = width;
    s->encoding = encoding;
    s->row.resize(static_cast<std::size_t>(width) * 3 * (encoding.depth / 8));
    std::vector<png_text> text(labels.text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        text[k].compression = PNG_ITXT_COMPRESSION_NONE;
        text[k].key = const_cast<char*>(labels.text[k].first.c_str());
        text[k].text = const_cast<char*>(labels.text[k].second.c_str());
        text[k].itxt_length = labels.text[k].second.size();
    }
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, complain, quiet);
    if (s->png) s->info = png_create_info_struct(s->png);
    if (!s->info || !begin(s, height, text.data(), static_cast<int>(text.size())))
        throw RuntimeError("cannot write " + name + ": " + s->why);
}

PngRows::~PngRows() { png_destroy_write_struct(&state_->png, &state_->info); }

void PngRows::write(const float* rgb) {
    State* s = state_.get();
    const std::size_t samples = static_cast<std::size_t>(s->width) * 3;
    pngSampleBytes(rgb, samples, s->encoding.depth, s->encoding.linear, s->row.data());
    if (!writeRow(s)) throw RuntimeError("cannot write " + s->name + ": " + s->why);
}

void PngRows::finish() {
    if (!end(state_.get())) throw RuntimeError("cannot write " + state_->name + ": " + state_->why);
}

}  // namespace vexil::host

/*
 * Feeds image rows to an ExrLineWriter over a DescriptorStream, band by band or as one whole
 * image. A streamed image goes through the constructor, write and finish in that order, sharing
 * one State that holds the stream, the line writer and the running digest. The header goes out
 * before the rows, so a streamed digest starts as a placeholder that finish replaces, while a
 * whole image has its digest ready beforehand. The OpenEXR steps run inside writing, which words
 * their failures.
 */
#include "tool/image/ExrRows.h"

#include <new>

#include "tool/base/Errors.h"
#include "tool/image/DescriptorStream.h"
#include "tool/image/ExrCodec.h"
#include "tool/image/LateText.h"

namespace vexil::host {

struct ExrRows::State {
    State(int descriptor, const std::string& file) : fd(descriptor), name(file), stream(descriptor, file) {}
    int fd;
    std::string name;
    DescriptorStream stream;
    // Declared after stream, so it is destroyed first, while the stream it writes to still exists.
    std::optional<ExrLineWriter> lines;
    std::string digestKey;
    PixelsDigest digest;
};

namespace {

// Runs step, saying OpenEXR's failures as a failure to write the file: the
// system's reason where the stream met one, else OpenEXR's.
template <class Step>
void writing(ExrRows::State& state, Step&& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot write " + state.name + ": " +
                           (state.stream.failure().empty() ? error.what() : state.stream.failure()));
    }
}

}  // namespace

ExrRows::ExrRows(int fd, const std::string& name, int width, int height, const ExrEncoding& encoding,
                 const Attributes& texts, const std::optional<ImageWindow>& window, const std::string& digestKey)
    : state_(std::make_unique<State>(fd, name)) {
    state_->digestKey = digestKey;
    Attributes placed = texts;
    // Sized from the text of the still empty digest, so that finish can put the final text in the
    // same place.
    if (!digestKey.empty()) setAttribute(placed, digestKey, latePlaceholder(state_->digest.text().size()));
    writing(*state_, [&] { state_->lines.emplace(state_->stream, width, height, encoding, placed, window); });
}

ExrRows::~ExrRows() = default;

void ExrRows::write(const float* rgb, int rows) {
    writing(*state_, [&] { state_->lines->write(rgb, rows, state_->digestKey.empty() ? nullptr : &state_->digest); });
}

void ExrRows::finish() {
    State& s = *state_;
    writing(s, [&] { s.lines->close(); });
    // The closing writes fail silently in OpenEXR; the stream knows.
    if (!s.stream.failure().empty()) throw RuntimeError("cannot write " + s.name + ": " + s.stream.failure());
    // Reached only after the writer is closed and the stream reports no failure; by then the
    // digest covers every row given to write.
    if (s.digestKey.empty()) return;
    try {
        fillExrText(s.fd, s.digestKey, s.digest.text());
    } catch (const RuntimeError& error) {
        throw RuntimeError("cannot write " + s.name + ": " + error.what());
    }
}

void writeExrImage(int fd, const std::string& name, const Image& image, const ExrEncoding& encoding,
                   Attributes texts, const std::optional<ImageWindow>& window, const std::string& digestKey) {
    // Converted once for both uses, so the digest covers the samples as they are stored, not the
    // floats they came from.
    const ExrSamples samples(image.rgb.data(), image.rgb.size(), encoding.type);
    if (!digestKey.empty()) {
        PixelsDigest digest;
        samples.addTo(digest);
        setAttribute(texts, digestKey, digest.text());
    }
    ExrRows::State state(fd, name);
    writing(state, [&] {
        ExrLineWriter lines(state.stream, image.width, image.height, encoding, texts, window);
        lines.write(samples, image.height);
        lines.close();
    });
    if (!state.stream.failure().empty()) throw RuntimeError("cannot write " + name + ": " + state.stream.failure());
}

}  // namespace vexil::host

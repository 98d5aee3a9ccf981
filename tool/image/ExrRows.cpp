#include "tool/image/ExrRows.h"

#include <new>

#include "tool/base/Errors.h"
#include "tool/image/DescriptorStream.h"
#include "tool/image/ExrCodec.h"
#include "tool/image/ExrTiles.h"
#include "tool/image/LateText.h"
#include "tool/image/StoredPixels.h"

namespace vexil::host {

struct ExrRows::State {
    State(int descriptor, const std::string& file) : fd(descriptor), name(file), stream(descriptor, file) {}
    int fd;
    std::string name;
    DescriptorStream stream;
    std::optional<ExrLineWriter> lines;  // in scan lines
    std::optional<ExrTileWriter> tiles;  // or in tiles
    std::string digestKey;
    PixelsDigest digest;
    bool lossy = false;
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
    state_->lossy = isLossy(encoding.method());
    Attributes placed = texts;
    if (!digestKey.empty()) setAttribute(placed, digestKey, latePlaceholder(state_->digest.text().size()));
    writing(*state_, [&] {
        if (encoding.tiled())
            state_->tiles.emplace(state_->stream, width, height, encoding, placed, window);
        else
            state_->lines.emplace(state_->stream, width, height, encoding, placed, window);
    });
}

ExrRows::~ExrRows() = default;

void ExrRows::write(const float* rgb, int rows) {
    PixelsDigest* digest = state_->digestKey.empty() ? nullptr : &state_->digest;
    writing(*state_, [&] {
        if (state_->tiles)
            state_->tiles->write(rgb, rows, digest);
        else
            state_->lines->write(rgb, rows, digest);
    });
}

void ExrRows::finish() {
    State& s = *state_;
    writing(s, [&] {
        if (s.tiles)
            s.tiles->close();
        else
            s.lines->close();
    });
    // The closing writes fail silently in OpenEXR; the stream knows.
    if (!s.stream.failure().empty()) throw RuntimeError("cannot write " + s.name + ": " + s.stream.failure());
    if (s.digestKey.empty()) return;
    try {
        // A lossy compression stores other samples than it was given: the
        // digest is of those the file holds.
        fillExrText(s.fd, s.digestKey, s.lossy ? storedExrDigest(s.fd, s.name) : s.digest.text());
    } catch (const RuntimeError& error) {
        throw RuntimeError("cannot write " + s.name + ": " + error.what());
    }
}

void writeExrImage(int fd, const std::string& name, const Image& image, const ExrEncoding& encoding,
                   Attributes texts, const std::optional<ImageWindow>& window, const std::string& digestKey) {
    const ExrSamples samples(image.rgb.data(), image.rgb.size(), encoding.type);
    const bool lossy = isLossy(encoding.method());
    if (!digestKey.empty()) {
        PixelsDigest digest;
        if (!lossy) samples.addTo(digest);
        // A lossy file's digest is of what it stores, known once it is written.
        setAttribute(texts, digestKey, lossy ? latePlaceholder(digest.text().size()) : digest.text());
    }
    ExrRows::State state(fd, name);
    writing(state, [&] {
        if (encoding.tiled()) {
            ExrTileWriter tiles(state.stream, image.width, image.height, encoding, texts, window);
            tiles.write(samples, image.height);
            tiles.close();
            return;
        }
        ExrLineWriter lines(state.stream, image.width, image.height, encoding, texts, window);
        lines.write(samples, image.height);
        lines.close();
    });
    if (!state.stream.failure().empty()) throw RuntimeError("cannot write " + name + ": " + state.stream.failure());
    if (!lossy || digestKey.empty()) return;
    try {
        fillExrText(fd, digestKey, storedExrDigest(fd, name));
    } catch (const RuntimeError& error) {
        throw RuntimeError("cannot write " + name + ": " + error.what());
    }
}

}  // namespace vexil::host

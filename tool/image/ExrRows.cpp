#include "tool/image/ExrRows.h"

#include <new>

#include "tool/base/Errors.h"
#include "tool/image/DescriptorStream.h"
#include "tool/image/ExrCodec.h"

namespace vexil::host {

struct ExrRows::State {
    State(int fd, const std::string& file) : name(file), stream(fd, file) {}
    std::string name;
    DescriptorStream stream;
    std::optional<ExrLineWriter> lines;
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
                 const Attributes& texts, const std::optional<ImageWindow>& window)
    : state_(std::make_unique<State>(fd, name)) {
    writing(*state_, [&] { state_->lines.emplace(state_->stream, width, height, encoding.type, texts, window); });
}

ExrRows::~ExrRows() = default;

void ExrRows::write(const float* rgb, int rows) {
    writing(*state_, [&] { state_->lines->write(rgb, rows); });
}

void ExrRows::finish() {
    writing(*state_, [&] { state_->lines->close(); });
    // The closing writes fail silently in OpenEXR; the stream knows.
    if (!state_->stream.failure().empty())
        throw RuntimeError("cannot write " + state_->name + ": " + state_->stream.failure());
}

}  // namespace vexil::host

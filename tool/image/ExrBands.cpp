#include "tool/image/ExrBands.h"

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/image/ExrCodec.h"
#include "tool/image/ExrInput.h"

namespace vexil::host {

struct ExrBandReader::File {
    explicit File(const std::string& path) : exr(path), input(exr.file()) {}
    ExrInput exr;
    Imf::InputFile& input;
};

ExrBandReader::ExrBandReader(std::string path) : path_(std::move(path)) {}
ExrBandReader::~ExrBandReader() = default;
ExrBandReader::ExrBandReader(ExrBandReader&&) noexcept = default;
ExrBandReader& ExrBandReader::operator=(ExrBandReader&&) noexcept = default;

void ExrBandReader::read(int y0, int y1, float* rows, int width) {
    const Imath::Box2i box(Imath::V2i(0, y0), Imath::V2i(width - 1, y1 - 1));
    try {
        if (!file_) file_ = std::make_unique<File>(path_);
        file_->input.setFrameBuffer(rgbSlices(Imf::FLOAT, reinterpret_cast<char*>(rows), box));
        file_->input.readPixels(y0, y1 - 1);
    } catch (const RuntimeError&) {
        throw;
    } catch (const std::exception& error) {
        throw RuntimeError("cannot read " + path_ + ": " + messageText(error.what()));
    }
}

void ExrBandReader::close() { file_.reset(); }

}  // namespace vexil::host

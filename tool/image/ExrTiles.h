// A tiled OpenEXR file written from the rows of its image, from the top, for
// the files of tool/image alone (it includes OpenEXR): the rows are gathered
// into bands a tile high and each band written as a row of tiles; a
// mip-mapped file's lower levels are made as the rows pass (MipLevels.h) and
// written band by band beside level 0, so that no level is ever held whole.
#ifndef VEXIL_TOOL_IMAGE_EXR_TILES_H
#define VEXIL_TOOL_IMAGE_EXR_TILES_H

#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfTiledOutputFile.h>

#include <memory>
#include <optional>
#include <vector>

#include "tool/image/ExrCodec.h"
#include "tool/image/ImageFile.h"
#include "tool/image/MipLevels.h"

namespace vexil::host {

class ExrTileWriter {
public:
    // The header as exrHeader makes it for a tiled encoding; a mip-mapped
    // file also says how its levels are made (kMipmapFilterKey). OpenEXR's
    // exceptions pass to the caller, as ExrLineWriter's do.
    ExrTileWriter(Imf::OStream& stream, int width, int height, const ExrEncoding& encoding, Attributes texts,
                  const std::optional<ImageWindow>& window);
    ~ExrTileWriter();
    // The next rows of level 0, as ExrLineWriter takes them.
    void write(const float* rgb, int rows, PixelsDigest* digest = nullptr);
    void write(const ExrSamples& samples, int rows);
    // After the last row: the table of tile offsets.
    void close() { file_.reset(); }

private:
    // One band of a level, a tile high, of the file's samples.
    struct Band {
        int width = 0, height = 0;
        std::vector<char> bytes;
        int first = 0;  // the band's first row
    };
    void addRow(const char* stored);
    void putRow(int level, int y, const char* stored);

    ExrPixelType type_;
    std::size_t sample_;  // bytes of one sample
    int width_;
    int tileHeight_;
    Imath::V2i origin_;
    int next_ = 0;  // rows of level 0 written
    std::vector<Band> bands_;
    std::vector<float> widened_;         // a row of halves as floats, for the levels
    std::vector<Imath::half> narrowed_;  // a row of a lower level as halves
    std::unique_ptr<Imf::TiledOutputFile> file_;
    std::optional<MipChain> chain_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_EXR_TILES_H

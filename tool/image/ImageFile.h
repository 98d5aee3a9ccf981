// Images on disk: PNG (8 or 16 bits, clamped, sRGB-encoded or linear data)
// through libpng and OpenEXR (32-bit float or 16-bit half, values as they are),
// each with named texts and, for a window of a larger image, its place.
// What a file says without its pixels is read by readImageHeader
// (ImageHeader.h); images never held whole are streamed by PngRows and
// ExrRows and read back in bands by ExrBandReader.
#ifndef VEXIL_TOOL_IMAGE_IMAGE_FILE_H
#define VEXIL_TOOL_IMAGE_IMAGE_FILE_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tool/image/Chromaticities.h"
#include "tool/image/Image.h"
#include "tool/image/StandardOutputImage.h"
#include "tool/image/TemporaryFile.h"

namespace vexil::host {

enum class ImageFormat { Png, Exr };

// Named texts of an image file, in the file's order: OpenEXR string
// attributes, PNG text chunks (tEXt, or iTXt where a text is not ASCII).
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The text of the first attribute of that name.
inline std::optional<std::string> findAttribute(const Attributes& attributes, const std::string& name) {
    for (const auto& [key, value] : attributes)
        if (key == name) return value;
    return std::nullopt;
}

// Sets the text of the first attribute of that name, or appends one.
inline void setAttribute(Attributes& attributes, const std::string& name, const std::string& text) {
    for (auto& [key, value] : attributes)
        if (key == name) {
            value = text;
            return;
        }
    attributes.emplace_back(name, text);
}

// A window of a larger image: the larger image's rectangle (its top-left
// pixel fullX, fullY and its size) and the window's top-left pixel x, y, in
// the same coordinates; the window's size is that of its pixels. In an
// OpenEXR file the larger image is the display window and the window the data
// window; a PNG holds the window's offset in an oFFs chunk, in pixels, and
// nothing of the larger image's size. The tool's images start at 0,0.
struct ImageWindow {
    int fullX = 0, fullY = 0;
    int fullWidth = 0, fullHeight = 0;
    int x = 0, y = 0;
    bool operator==(const ImageWindow&) const = default;
};

// How a PNG holds the linear values: display-referred by default (the sRGB
// encoding, tagged with an sRGB chunk and the gAMA and cHRM that stand for
// sRGB), or as data with --linear (the values themselves, tagged with a gAMA
// of 1.0 and the cHRM of Rec.709/D65); in 8 or 16 bits. EXR is always the
// linear floats.
struct PngEncoding {
    int depth = 8;
    bool linear = false;
    // The values are already a display's code values (a colour conversion to
    // a display-referred space made them): stored as they are, like --linear
    // stores its values, with no sRGB, gAMA or cHRM chunk, since the file
    // cannot name a display it does not know; the record names the space.
    bool displayCodes = false;
};

// How an OpenEXR file holds the linear values: 32-bit floats, exactly, or
// 16-bit halves (each value rounded as Imath's half rounds it) at half the size;
// compressed by one of OpenEXR's methods (ZIP unless asked: the files of old),
// of which PXR24, B44, B44A, DWAA and DWAB keep the values only approximately;
// in scan lines, or in tiles of tileWidth x tileHeight with, for a mip-mapped
// file, every level below the first (ExrTiles.h).
enum class ExrPixelType { Float, Half };
enum class ExrCompression { None, Rle, Zips, Zip, Piz, Pxr24, B44, B44a, Dwaa, Dwab };
struct ExrEncoding {
    ExrPixelType type = ExrPixelType::Float;
    // None: ZIP, not asked for (a PNG output refuses any asked).
    std::optional<ExrCompression> compression;
    int tileWidth = 0, tileHeight = 0;  // 0: scan lines
    bool mipmap = false;
    bool tiled() const { return tileWidth > 0; }
    ExrCompression method() const { return compression.value_or(ExrCompression::Zip); }
    // The chromaticities attribute: the values' primaries and white; none
    // when a colour conversion took them where the tool cannot say.
    std::optional<Chromaticities> chromaticities = kRec709Chromaticities;
};

// The compression that a --compression word names ("none", "zip", "piz", ...);
// a UsageError for any other. Its word again, and whether it loses precision.
ExrCompression exrCompressionOf(const std::string& word);
std::string exrCompressionName(ExrCompression compression);
bool isLossy(ExrCompression compression);

// Threads for encoding files (OpenEXR's pool compresses lines in parallel,
// the PNG encoder deflates bands in parallel in the arena that onThreads
// keeps for the count; the bytes are the same for any count): threads, or
// all cores for 0.
void useFileThreads(int threads);
// The count that useFileThreads set last (0: all cores).
int fileThreads();

// The format that path's extension names; a UsageError for any other.
ImageFormat formatOf(const std::string& path);

// A UsageError unless the depth is 8 or 16, and a PNG encoding other than the
// default goes with a PNG output.
void checkPngEncoding(const PngEncoding& encoding, const std::string& output);
// The same for an output of that format that messages call outputText.
void checkPngEncoding(const PngEncoding& encoding, ImageFormat format, const std::string& outputText);

// The encoding that a --type word names ("float" or "half"); a UsageError for any other.
ExrEncoding exrEncodingOf(const std::string& type);
// A UsageError unless an EXR encoding other than the default (a type,
// compression, tiles or levels) goes with an OpenEXR output.
void checkExrEncoding(const ExrEncoding& encoding, const std::string& output);
void checkExrEncoding(const ExrEncoding& encoding, ImageFormat format, const std::string& outputText);

// An image file that will replace path whole or not at all: a file no one
// sees, made at once (so that an unwritable place is found before any work),
// written and put in path's place by commit(), and gone if never committed.
// Standard output ("-", OutputTarget.h) is held likewise and sent whole by
// commit() (StandardOutputImage.h); messages then call it "standard output".
class PendingFile {
public:
    // A file of the format its extension names.
    explicit PendingFile(const std::string& path);
    // path in that format: a file, or standard output for "-".
    PendingFile(const std::string& path, ImageFormat format);

    // Writes image with its texts (none when empty) and, for a window of a
    // larger image, its place (an OpenEXR data window inside the display
    // window, a PNG's oFFs chunk), and puts the file at path; a RuntimeError
    // naming path when that fails, and path is then as it was. The text
    // digestKey, when not empty, is set to (or added as) the digest of the
    // pixels as the file stores them (PixelsDigest.h), worked out before any
    // is written.
    void commit(const Image& image, const PngEncoding& encoding = {}, const ExrEncoding& exr = {},
                const Attributes& texts = {}, const std::optional<ImageWindow>& window = std::nullopt,
                const std::string& digestKey = {});

private:
    std::string path_;  // as messages call it
    ImageFormat format_;
    std::optional<TemporaryFile> file_;
    std::optional<StandardOutputImage> standardOutput_;
};

// The bytes that a file of that format holds for image, in memory: the one
// encoder behind PendingFile::commit, for callers that send images elsewhere.
// A RuntimeError when the image cannot be encoded.
std::string encodeImage(const Image& image, ImageFormat format, const PngEncoding& encoding = {},
                        const ExrEncoding& exr = {}, const Attributes& texts = {}, const std::string& digestKey = {});

// Reads a PNG (decoded to the linear values its chunks stand for) or an
// OpenEXR file (its data window's pixels); a RuntimeError when it cannot be
// read, as readImageHeader words it.
Image readImage(const std::string& path);

// An image's pixels with their place: an OpenEXR file's data window inside
// its display window (which the two may leave in any relation, the data
// reaching past the display or lying off it); a PNG's pixels are the whole
// of a display window at the origin, whatever its oFFs chunk says: a PNG
// does not give the larger image's size.
struct PlacedImage {
    Image pixels;
    ImageWindow place;
};
// readImage, with the pixels' place.
PlacedImage readPlacedImage(const std::string& path);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_IMAGE_FILE_H

// The image readers of the tool (PNG through libpng, OpenEXR) on fuzzed
// bytes, through a file as they take them: readImage (vexil compare) and
// readImageHeader (the stitch, a farm's finished outputs, vexil info). An
// input that is not an image of the tool's sizes is a RuntimeError naming the
// file; one that is reads as an image of at most 16384 pixels a side whose
// values match its size, PNG values within [0, 1]. Nothing is allocated for
// the pixels before the size has been checked, so a small file that claims a
// huge image fails at once (libFuzzer's -malloc_limit_mb catches any that
// does not). A header that reads says the size readImage finds, an OpenEXR
// file's window holds that size and a PNG has none, and a PNG's texts ahead
// of its pixels begin the list of all its texts.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "fuzz/support/Check.h"
#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"

namespace {

namespace fs = std::filesystem;
using namespace vexil::host;

// A private directory for the input files, removed at exit.
const fs::path& scratch() {
    static const fs::path dir = [] {
        char pattern[] = "/tmp/vexil-fuzz-images-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        std::atexit([] { fs::remove_all(scratch()); });
        return fs::path(pattern);
    }();
    return dir;
}

// The header with the texts asked for, or none after a RuntimeError naming the file.
std::optional<ImageHeader> headerOf(const std::string& path, PngTexts texts) {
    try {
        return readImageHeader(path, texts);
    } catch (const RuntimeError& error) {
        FUZZ_CHECK(std::string(error.what()).find(path) != std::string::npos, "\"%s\" names no file", error.what());
        return std::nullopt;
    }
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot write %s", path.c_str());
    FUZZ_CHECK(std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0, "cannot write %s", path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch();
    return 0;
}

// The first byte chooses the reader: even PNG, odd OpenEXR; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool png = data[0] % 2 == 0;
    const std::string path = (scratch() / (png ? "input.png" : "input.exr")).string();
    writeFile(path, data + 1, size - 1);
    const std::optional<ImageHeader> ahead = headerOf(path, PngTexts::BeforePixels);
    const std::optional<ImageHeader> all = headerOf(path, PngTexts::All);
    FUZZ_CHECK(ahead || !all, "all the texts read where the header alone does not");
    if (ahead) {
        FUZZ_CHECK(ahead->format == (png ? ImageFormat::Png : ImageFormat::Exr), "another format");
        FUZZ_CHECK(ahead->width >= 1 && ahead->height >= 1, "a header of %dx%d", ahead->width, ahead->height);
        FUZZ_CHECK(png != ahead->window.has_value(), "a window where there is none, or none where there is one");
        if (all) {
            FUZZ_CHECK(all->width == ahead->width && all->height == ahead->height, "two sizes");
            FUZZ_CHECK(all->texts.size() >= ahead->texts.size() &&
                           std::equal(ahead->texts.begin(), ahead->texts.end(), all->texts.begin()),
                       "%zu texts ahead of the pixels that do not begin the %zu of the file", ahead->texts.size(),
                       all->texts.size());
            if (!png) FUZZ_CHECK(all->texts == ahead->texts, "an OpenEXR file's texts depend on the PNG's");
        }
    }
    try {
        const Image image = readImage(path);
        FUZZ_CHECK(ahead && ahead->width == image.width && ahead->height == image.height,
                   "an image of %dx%d without a header of that size", image.width, image.height);
        FUZZ_CHECK(image.width >= 1 && image.height >= 1 && image.width <= kMaxSide && image.height <= kMaxSide,
                   "an image of %dx%d", image.width, image.height);
        FUZZ_CHECK(image.rgb.size() == static_cast<std::size_t>(image.width) * image.height * 3,
                   "%zu values for %dx%d", image.rgb.size(), image.width, image.height);
        if (png)
            for (float v : image.rgb) FUZZ_CHECK(v >= 0.0f && v <= 1.0f, "a PNG value of %g", v);
    } catch (const RuntimeError& error) {
        FUZZ_CHECK(std::string(error.what()).find(path) != std::string::npos, "\"%s\" names no file", error.what());
    }
    return 0;
}

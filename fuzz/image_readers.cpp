// The image readers of vexil compare (PNG through libpng, OpenEXR) on fuzzed
// bytes, through a file as readImage takes them. An input that is not an
// image of the tool's sizes is a RuntimeError naming the file; one that is
// reads as an image of at most 16384 pixels a side whose values match its
// size, PNG values within [0, 1]. Nothing is allocated for the pixels before
// the size has been checked, so a small file that claims a huge image fails
// at once (libFuzzer's -malloc_limit_mb catches any that does not).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/support/Check.h"
#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/image/ImageFile.h"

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
    try {
        const Image image = readImage(path);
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

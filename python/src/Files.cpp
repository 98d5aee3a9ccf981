/*
 * Moves float RGB images between Python arrays and .png or .exr files, with an optional record of
 * how the image was made. Writing goes in two stages: while the GIL is held, the arguments are
 * checked and turned into plain C++ values, and a given record is matched against the pixels; then
 * the GIL is dropped and the file is encoded from those values alone. Reading runs the other way,
 * decoding without the GIL and building the Python result once it is held again. Failures of the
 * file work are rethrown as FileError, while refused arguments keep their own exception types.
 */
#include "python/src/Files.h"

#include <cstring>
#include <mutex>

#include <pybind11/numpy.h>

#include "python/src/Arrays.h"
#include "python/src/Errors.h"
#include "python/src/Path.h"
#include "python/src/RecordDict.h"
#include "python/src/Values.h"
#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/base/Limits.h"
#include "tool/image/ImageFile.h"
#include "tool/render/Record.h"
#include "tool/render/ViewText.h"
#include "tool/settings/Parse.h"

namespace vexil::python {

using namespace pybind11::literals;

namespace {

// OpenEXR's pool of threads is the process's; it is set once, to all cores,
// before the first file, never while another thread may be using it.
void startFileThreads() {
    // Callers arrive here with the GIL released, so two Python threads can race; the flag lets one
    // do the setup while the others wait for it. If the setup throws, the flag stays unset and the
    // next call tries again.
    static std::once_flag once;
    std::call_once(once, [] { host::useFileThreads(0); });
}

// Width comes first, the reverse of an array's shape: pixels of shape (480, 640, 3) read as
// 640x480.
std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

host::Image imageOf(py::handle pixels) {
    // Lists, integers, doubles and strided views all become one packed float32 block here, which
    // the memcpy below depends on. On failure ensure() clears Python's error and gives a null
    // array, so the message thrown next is the only one.
    const auto array = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(pixels);
    if (!array) throw WrongType("pixels must be numbers of shape (height, width, 3), not " + std::string(py::repr(pixels)));
    // The dimension count has to be tested first, because shape(2) itself throws on an array with
    // fewer than three axes.
    if (array.ndim() != 3 || array.shape(2) != 3)
        throw host::UsageError("pixels must be of shape (height, width, 3), not " + std::string(py::str(array.attr("shape"))));
    int width = 0, height = 0;
    // The extents pass as text through the tool's own size parser instead of a cast to int, which
    // could silently cut a huge one. Shape (480, 640, 3) is handed over as "640x480".
    host::parseSize(std::to_string(array.shape(1)) + "x" + std::to_string(array.shape(0)), width, height);
    host::Image image(width, height);
    // The byte count comes from the image's buffer, so this relies on that buffer holding height *
    // width * 3 floats, as many as the array. Having its own copy also lets the caller change the
    // array while the file is encoded without the GIL.
    std::memcpy(image.rgb.data(), array.data(), image.rgb.size() * sizeof(float));
    return image;
}

// The record must read as the tool reads it and be of these pixels: the
// whole image its view names, or its window.
void checkRecordOf(const host::Record& record, const host::Image& image) {
    host::ViewText view = record.view;
    // A window is part of a larger image, whose full size may exceed the usual limit on a side.
    // The limit is raised on a local copy of the view, so the record itself is unchanged.
    if (record.window) view.maxSide = host::kMaxFullSide;
    host::RenderSettings settings;
    try {
        settings = host::readView(view, host::kDefaultSide);
    } catch (const host::UsageError& e) {
        // The prefix tells the caller that the fault lies in the record and not in an argument of
        // the call.
        throw host::UsageError(std::string("the record's view does not read: ") + e.what());
    }
    host::PixelWindow window{0, 0, settings.width, settings.height};
    if (record.window) {
        window = *record.window;
        // Subtracting from the full size avoids the overflow that x + width could cause. In a
        // width of 640, x = 600 with width 100 fails since 600 > 540; a window wider than the
        // image makes the difference negative, so a valid x fails too.
        if (window.x < 0 || window.y < 0 || window.width <= 0 || window.height <= 0 ||
            window.x > settings.width - window.width || window.y > settings.height - window.height)
            throw host::UsageError("the record's window (" + std::to_string(window.x) + ", " + std::to_string(window.y) +
                                   ", " + std::to_string(window.width) + ", " + std::to_string(window.height) +
                                   ") does not lie in its size " + sizeText(settings.width, settings.height));
    }
    if (window.width != image.width || window.height != image.height)
        throw host::UsageError("the pixels are " + sizeText(image.width, image.height) + " but the record's " +
                               (record.window ? "window" : "size") + " is " + sizeText(window.width, window.height));
}

void write(py::handle path, py::handle pixels, py::handle record, py::handle depth, bool linear, py::handle type) {
    const std::string file = pathOf(path);
    const host::ImageFormat format = host::formatOf(file);
    host::PngEncoding png;
    if (!isWholeNumber(depth)) throw WrongType("invalid --depth " + std::string(py::repr(depth)) + "; expected 8 or 16");
    // Going through a Python int gives plain decimal digits for whatever whole-number type came
    // in, and a number of any size survives as text until readNumber decides whether it fits.
    const std::string depthText = py::str(py::int_(py::reinterpret_borrow<py::object>(depth)));
    if (!host::readNumber(depthText, png.depth)) throw host::UsageError("invalid --depth " + depthText + "; expected 8 or 16");
    png.linear = linear;
    host::checkPngEncoding(png, file);
    if (!py::isinstance<py::str>(type)) throw WrongType("invalid --type " + std::string(py::repr(type)) + "; expected float or half");
    host::ExrEncoding exr = host::exrEncodingOf(type.cast<std::string>());
    host::checkExrEncoding(exr, file);
    const host::Image image = imageOf(pixels);
    host::RecordLabels labels;
    if (!record.is_none()) {
        const host::Record r = recordFromPython(record);
        // Checked before labels are made, so a record of another image or size is never written
        // beside these pixels.
        checkRecordOf(r, image);
        // Values of a colour conversion (vexil render --colorspace) are stored
        // as they are, in an OpenEXR file that states no primaries: whether a
        // PNG could hold them, only the conversion's config tells.
        if (!r.colorspace.empty()) {
            if (format == host::ImageFormat::Png)
                throw host::UsageError("the record names the colour conversion " + host::quotedText(r.colorspace) +
                                       "; write its values to an .exr");
            // This must precede the labelsOf call, since pixelsText describes the encoding from
            // exr as it then stands.
            exr.chromaticities.reset();
        }
        labels = host::labelsOf(r, host::pixelsText(format, png, exr));
    }

    // No Python object may be touched from here on. If an exception leaves, unwinding takes the
    // GIL back before the translator sets the Python error.
    py::gil_scoped_release released;
    startFileThreads();
    try {
        host::PendingFile pending(file);
        pending.commit(image, png, exr, labels.texts, labels.window, labels.pixelsDigestKey);
    } catch (const host::RuntimeError& e) {
        throw FileError(e.what());
    }
}

py::array read(py::handle path) {
    const std::string file = pathOf(path);
    // Called for its check of the name alone; the format it returns is not used.
    host::formatOf(file);
    host::Image image;
    {
        // The inner block ends the release before floatArray creates Python objects, which needs
        // the GIL.
        py::gil_scoped_release released;
        startFileThreads();
        try {
            image = host::readImage(file);
        } catch (const host::RuntimeError& e) {
            throw FileError(e.what());
        }
    }
    // The pixel buffer is moved, not copied, into the array; rows come first, so a 640x480 image
    // has shape (480, 640, 3).
    return floatArray(std::move(image.rgb), {image.height, image.width, 3});
}

py::dict record(py::handle path) { return recordToPython(fileRecord(pathOf(path))); }

constexpr const char* kWriteDoc = R"(Writes pixels to a .png or .exr file through the tool's image layer, whole
or not at all, as vexil render writes its images.

pixels    an array-like of shape (height, width, 3), converted to float32
record    None, or a record (a dict, from Texture.record() or vexil.record()):
          written into the file with its digest, and for a window of a larger
          image its place (an OpenEXR data window)
depth     8 or 16: a PNG's bits per channel
linear    a PNG of the clamped linear values (gAMA 1.0) instead of sRGB
type      "float" or "half": an EXR's channels

An .exr holds the values as they are; a .png clamps them to [0, 1] and
stores them sRGB-encoded unless linear. A file that cannot be written raises
OSError, and the file at path stays as it was.)";

constexpr const char* kReadDoc = R"(Reads a .png or .exr file through the tool's image layer.

Returns a float32 array of shape (height, width, 3): an EXR's values, a PNG's
codes decoded to the linear light they stand for (as vexil compare reads
them). OSError for a file that cannot be read.)";

constexpr const char* kRecordDoc = R"(The record of how an image that vexil wrote was made, as a dict:
tool, module, module_version, template, cosine ("portable-cr", "libm", or ""
in a file that names none), parameters ({name: value}),
sweep ({name: "V1,V2,..."} of a sweep sheet), view ({size, bounds, slice,
scale, scene, aa}), window ((x, y, width, height) or None), frame,
pixels (how the file stores them), digest (of the settings), pixels_digest
(of the pixels as stored), unknown ({key: text}).
OSError for a file without a record or that cannot be read.)";

}  // namespace

void addFiles(py::module_& package) {
    package.def("write", &write, "path"_a, "pixels"_a, py::kw_only(), "record"_a = py::none(), "depth"_a = 8,
                "linear"_a = false, "type"_a = "float", kWriteDoc);
    package.def("read", &read, "path"_a, kReadDoc);
    package.def("record", &record, "path"_a, kRecordDoc);
}

// The caller must hold the GIL on entry, as it is released here and taken back on return or throw.
// Only host::RuntimeError becomes a FileError; other exceptions pass through unchanged.
host::Record fileRecord(const std::string& file) {
    py::gil_scoped_release released;
    try {
        return host::readRecord(file);
    } catch (const host::RuntimeError& e) {
        throw FileError(e.what());
    }
}

}  // namespace vexil::python

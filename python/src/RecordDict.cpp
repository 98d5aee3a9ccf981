/*
 * Turns a host::Record into a Python dict and reads such a dict back, checking it on the way. In
 * both directions small helpers carry the lists of names and values; on the way in, others fetch
 * single entries and name them in their errors. An entry of the wrong Python type ends in
 * WrongType, a missing or unacceptable one in host::UsageError. The record is built up in a local
 * and returned at the end, so a failed check hands back nothing.
 */
#include "python/src/RecordDict.h"

#include "python/src/Errors.h"
#include "python/src/Values.h"
#include "python/src/View.h"
#include "tool/base/Errors.h"

namespace vexil::python {

namespace {

// With values true each text becomes the Python value that recordedValue reads from it. With false
// it stays a str, as a sweep's "V1,V2" must, since it holds several values.
py::dict entriesToPython(const host::Entries& entries, bool values) {
    py::dict out;
    for (const auto& [name, text] : entries) out[py::str(name)] = values ? recordedValue(text) : py::object(py::str(text));
    return out;
}

// None stands for a missing optional entry, so callers cannot tell it from an entry set to None. A
// required entry fails here only when it is missing; one set to None is passed on, and text
// refuses it. The record must already be known to be a dict, since reinterpret_borrow checks
// nothing.
py::object entry(py::handle record, const char* key, bool required) {
    const auto dict = py::reinterpret_borrow<py::dict>(record);
    if (!dict.contains(key)) {
        if (required) throw host::UsageError(std::string("the record lacks \"") + key + "\"");
        return py::none();
    }
    return dict[key];
}

std::string text(py::handle record, const char* key) {
    const py::object value = entry(record, key, true);
    if (!py::isinstance<py::str>(value))
        throw WrongType(std::string("the record's \"") + key + "\" is " + std::string(py::repr(value)) + ", not a str");
    return value.cast<std::string>();
}

// A missing or None entry reads as an empty dict, so loops over it do nothing. A dict that is
// there is the caller's own, not a copy.
py::dict mapping(py::handle record, const char* key) {
    const py::object value = entry(record, key, false);
    if (value.is_none()) return {};
    if (!py::isinstance<py::dict>(value))
        throw WrongType(std::string("the record's \"") + key + "\" is " + std::string(py::repr(value)) + ", not a dict");
    return py::reinterpret_borrow<py::dict>(value);
}

// The inverse of entriesToPython, in the dict's order. The flag must be the one used there for the
// same entry: true for parameters, false for sweep and unknown. key only names the entry in
// messages.
host::Entries entriesFromPython(const py::dict& dict, const char* key, bool values) {
    host::Entries entries;
    for (const auto& [name, value] : dict) {
        if (!py::isinstance<py::str>(name))
            throw WrongType(std::string("the record's \"") + key + "\" has the key " + std::string(py::repr(name)) +
                            ", not a str");
        const std::string n = name.cast<std::string>();
        if (values) {
            entries.emplace_back(n, recordedText(value, n));
        } else if (py::isinstance<py::str>(value)) {
            entries.emplace_back(n, value.cast<std::string>());
        } else {
            throw WrongType(std::string("the record's \"") + key + "\" holds " + std::string(py::repr(value)) +
                            " for \"" + n + "\", not a str");
        }
    }
    return entries;
}

int wholeOf(py::handle value, const char* what) {
    if (!isWholeNumber(value))
        throw WrongType(std::string("the record's ") + what + " is " + std::string(py::repr(value)) + ", not an int");
    return py::int_(py::reinterpret_borrow<py::object>(value));
}

}  // namespace

py::dict recordToPython(const host::Record& r) {
    py::dict out;
    out["tool"] = r.tool;
    out["module"] = r.moduleName;
    out["module_version"] = r.moduleVersion;
    out["template"] = r.moduleTemplate;
    out["cosine"] = r.cosine;
    out["parameters"] = entriesToPython(r.parameters, true);
    out["sweep"] = entriesToPython(r.sweep, false);
    out["view"] = viewToPython(r.view);
    out["window"] = r.window ? py::object(py::make_tuple(r.window->x, r.window->y, r.window->width, r.window->height))
                             : py::object(py::none());
    // The test is of the optional, not of the number, so frame 0 comes out as 0 and only an absent
    // frame as None.
    out["frame"] = r.frame ? py::object(py::int_(*r.frame)) : py::object(py::none());
    // A colour conversion of the values (render --colorspace); empty without one.
    out["colorspace"] = r.colorspace;
    out["ocio_config"] = r.ocioConfig;
    out["ocio_cache_id"] = r.ocioCacheId;
    out["pixels"] = r.pixels;
    out["digest"] = r.digest;
    out["pixels_digest"] = r.pixelsDigest;
    out["unknown"] = entriesToPython(r.unknown, false);
    return out;
}

host::Record recordFromPython(py::handle record) {
    if (!py::isinstance<py::dict>(record))
        throw WrongType("a record is a dict, as vexil.record() and Texture.record() give it; not " +
                        std::string(py::repr(record)));
    host::Record r;
    r.tool = text(record, "tool");
    r.moduleName = text(record, "module");
    r.moduleVersion = text(record, "module_version");
    r.moduleTemplate = text(record, "template");
    // Optional, as in a file: a record that names no cosine is one of the C library's.
    if (!entry(record, "cosine", false).is_none()) r.cosine = text(record, "cosine");
    if (!r.cosine.empty() && r.cosine != "portable-cr" && r.cosine != "libm")
        throw host::UsageError("the record's cosine is \"" + r.cosine + "\"; expected \"portable-cr\", \"libm\" or none");
    r.parameters = entriesFromPython(mapping(record, "parameters"), "parameters", true);
    r.sweep = entriesFromPython(mapping(record, "sweep"), "sweep", false);
    if (!r.parameters.empty() && !r.sweep.empty())
        throw host::UsageError("the record holds both parameters and a sweep; a file holds one or the other");

    const py::dict view = mapping(record, "view");
    ViewArguments arguments;
    // An absent key becomes None, so a record without a view hands viewTextOf six None arguments.
    const auto given = [&](const char* key) { return view.contains(key) ? py::object(view[key]) : py::object(py::none()); };
    arguments.size = given("size");
    arguments.bounds = given("bounds");
    arguments.slice = given("slice");
    arguments.scale = given("scale");
    arguments.scene = given("scene");
    arguments.aa = given("aa");
    // Without this check a misspelt key would be dropped in silence: {"sise": 256} would just
    // leave size None. threads and region are refused too; the window has an entry of its own in
    // the record.
    for (const auto& [key, value] : view) {
        const std::string name = py::str(key);
        if (name != "size" && name != "bounds" && name != "slice" && name != "scale" && name != "scene" && name != "aa")
            throw host::UsageError("the record's view has \"" + name +
                                   "\"; expected size, bounds, slice, scale, scene and aa");
    }
    r.view = viewTextOf(arguments);

    const py::object window = entry(record, "window", false);
    if (!window.is_none()) {
        if (!py::isinstance<py::sequence>(window) || py::len(window) != 4)
            throw WrongType("the record's window is " + std::string(py::repr(window)) +
                            ", not (x, y, width, height)");
        const auto w = py::reinterpret_borrow<py::sequence>(window);
        // Braces evaluate from left to right, so the message is about the first of the four that
        // is not an int.
        r.window = host::PixelWindow{wholeOf(w[0], "window"), wholeOf(w[1], "window"), wholeOf(w[2], "window"),
                                     wholeOf(w[3], "window")};
    }
    const py::object frame = entry(record, "frame", false);
    if (!frame.is_none()) {
        r.frame = wholeOf(frame, "frame");
        if (*r.frame < 0) throw host::UsageError("the record's frame is " + std::to_string(*r.frame) + "; expected 0 or more");
    }
    // Optional, as in a file; a conversion names the config it was made with.
    for (const auto& [key, field] : {std::pair{"colorspace", &host::Record::colorspace},
                                     std::pair{"ocio_config", &host::Record::ocioConfig},
                                     std::pair{"ocio_cache_id", &host::Record::ocioCacheId}})
        if (!entry(record, key, false).is_none()) r.*field = text(record, key);
    // "A -> B" with a cache id passes; "A->B" without the spaces, or a missing cache id, is
    // refused. ocio_config may stay empty.
    if (!r.colorspace.empty() && (r.colorspace.find(" -> ") == std::string::npos || r.ocioCacheId.empty()))
        throw host::UsageError("the record's colorspace is \"" + r.colorspace +
                               "\"; a conversion is \"FROM -> TO\" with its config's ocio_cache_id");
    // The reverse rule: config entries without a conversion would describe nothing.
    if (r.colorspace.empty() && (!r.ocioConfig.empty() || !r.ocioCacheId.empty()))
        throw host::UsageError("the record names an OpenColorIO config but no colorspace");
    r.unknown = entriesFromPython(mapping(record, "unknown"), "unknown", false);
    // rfind from position 0 tests the prefix alone: "vexil:x" gives 0 and passes, "x" and "my
    // vexil:x" give npos.
    for (const auto& [key, value] : r.unknown)
        if (key.rfind("vexil:", 0) != 0)
            throw host::UsageError("the record's unknown entry \"" + key + "\" does not begin with vexil:");
    return r;
}

}  // namespace vexil::python

/*
 * Turns Python view arguments into the texts of the command line's options and lets the host layer
 * read them into RenderSettings. viewTextOf lays the given arguments over a base, and
 * renderSettingsOf adds the window and then calls readView and chooseWindow, in that order because
 * the window is judged against the full size. viewToPython goes the other way, from a record's
 * texts to Python values. A value of the wrong type throws WrongType, while a wrong count or a
 * number out of range throws UsageError.
 */
#include "python/src/View.h"

#include <string>
#include <vector>

#include "host/Format.h"
#include "python/src/Errors.h"
#include "python/src/Values.h"
#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/render/Region.h"
#include "tool/render/ViewCheck.h"
#include "tool/settings/Parse.h"

namespace vexil::python {

namespace {

std::string reprText(py::handle value) { return py::repr(value); }

// A number as the text of a float option.
std::string floatText(py::handle value, const std::string& option) {
    // Text is passed on unread; readView judges it later.
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    return host::formatFloat(floatFromPython(value, option));
}

int wholeNumber(py::handle value, const std::string& option) {
    if (!isWholeNumber(value)) throw WrongType("invalid " + option + " " + reprText(value) + "; expected an int");
    // Python's ints have no upper limit, so the number travels as decimal text and readNumber
    // refuses what an int cannot hold, instead of a cast cutting it short.
    const std::string text = py::str(py::int_(py::reinterpret_borrow<py::object>(value)));
    int number = 0;
    if (!host::readNumber(text, number))
        throw host::UsageError("invalid " + option + " " + text + "; expected an int from -2147483648 to 2147483647");
    return number;
}

// A sequence of count items, each as text by item, joined by separator; a
// text is taken as it is.
template <typename Item>
std::string joined(py::handle value, std::size_t count, const char* separator, const std::string& option,
                   const char* expected, Item item) {
    // Must come before the sequence test: a str is a sequence as well, and its characters would be
    // taken for the items.
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (!py::isinstance<py::sequence>(value))
        throw WrongType("invalid " + option + " " + reprText(value) + "; expected " + expected);
    const auto items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != count) throw host::UsageError("invalid " + option + " " + reprText(value) + "; expected " + expected);
    std::string text;
    // The separator goes before each item but the first, so (640, 480) with "x" gives "640x480".
    for (std::size_t k = 0; k < count; ++k) text += (k ? separator : "") + item(items[k]);
    return text;
}

std::string sizeText(py::handle value) {
    // A single int is not checked for range here; its text goes to the reader of sizes as it is.
    if (isWholeNumber(value)) return std::string(py::str(value));
    return joined(value, 2, "x", "size", "an int, (width, height) or \"WxH\"", [](py::handle side) {
        return std::to_string(wholeNumber(side, "size"));
    });
}

std::string regionText(py::handle value) {
    return joined(value, 4, ",", "--region", "(x, y, width, height) or \"X,Y,W,H\"",
                  [](py::handle n) { return std::to_string(wholeNumber(n, "--region")); });
}

template <typename Field>
void put(const py::object& value, Field field) {
    // None leaves the field alone, which is how the base's text survives for an argument not
    // given.
    if (!value.is_none()) field(value);
}

}  // namespace

int threadsOf(py::handle threads) {
    if (threads.is_none()) return 0;
    host::RenderSettings view;
    // The count is put into otherwise default settings, so that checkView can apply its rule for
    // threads without a real view.
    view.threads = wholeNumber(threads, "--threads");
    host::checkView(view);
    return view.threads;
}

// The base is taken by value, so the caller's copy stays as it was.
host::ViewText viewTextOf(const ViewArguments& a, host::ViewText text) {
    put(a.size, [&](py::handle v) { text.size = sizeText(v); });
    put(a.bounds, [&](py::handle v) {
        text.bounds = joined(v, 4, ",", "bounds", "(x0, y0, x1, y1) or \"X0,Y0,X1,Y1\"",
                             [](py::handle n) { return floatText(n, "bounds"); });
    });
    put(a.slice, [&](py::handle v) { text.slice = floatText(v, "--slice"); });
    put(a.scale, [&](py::handle v) { text.scale = floatText(v, "--scale"); });
    put(a.scene, [&](py::handle v) {
        if (!py::isinstance<py::str>(v)) throw WrongType("invalid --scene " + reprText(v) + "; expected plane or sphere");
        text.scene = v.cast<std::string>();
    });
    put(a.aa, [&](py::handle v) { text.aa = wholeNumber(v, "--aa"); });
    // Not under put, unlike the others: None gives 0 here, so a thread count in the base is always
    // replaced.
    text.threads = threadsOf(a.threads);
    return text;
}

host::RenderSettings renderSettingsOf(const ViewArguments& arguments, host::ViewText base,
                                      const std::optional<host::PixelWindow>& baseWindow) {
    host::ViewText text = viewTextOf(arguments, std::move(base));
    host::WindowText window;
    if (!arguments.region.is_none()) {
        window.region = regionText(arguments.region);
    } else if (baseWindow) {
        const host::PixelWindow& w = *baseWindow;
        // The base's window is written as an option's text so that it takes the same path as a
        // region given by the caller: x 10, y 20, width 300 and height 200 become "10,20,300,200".
        // It is therefore checked against the new size if the arguments change it.
        window.region = std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) + "," +
                        std::to_string(w.height);
    }
    // As on the command line: a window of an image larger than any one render.
    if (window.given()) text.maxSide = host::kMaxFullSide;
    // maxSide has to be set before this call, which reads it from text, and the call has to come
    // before chooseWindow, which needs the width and height found here.
    host::RenderSettings settings = host::readView(text, host::kDefaultSide);
    if (const auto chosen = host::chooseWindow(window, settings.width, settings.height))
        settings.window = chosen->window;
    return settings;
}

py::dict viewToPython(const host::ViewText& view) {
    py::dict out;
    int width = 0, height = 0;
    try {
        host::parseSize(view.size, width, height, 1 << 30);
        out["size"] = py::make_tuple(width, height);
    } catch (const host::UsageError&) {
        // A size that cannot be parsed is handed back as its text, so one unreadable entry does
        // not lose the rest of the record.
        out["size"] = view.size;
    }
    const std::vector<std::string> bounds = host::splitAt(view.bounds, ',');
    py::list numbers;
    for (const std::string& part : bounds) {
        float v = 0.0f;
        if (host::readNumber(part, v)) numbers.append(py::float_(v));
    }
    // A part that does not read adds no number. "0,0,1,x" leaves three, and the whole text is
    // returned in place of a shorter tuple.
    out["bounds"] = numbers.size() == 4 ? py::object(py::tuple(numbers)) : py::object(py::str(view.bounds));
    const auto number = [](const std::string& text) -> py::object {
        float v = 0.0f;
        return host::readNumber(text, v) ? py::object(py::float_(v)) : py::object(py::str(text));
    };
    out["slice"] = number(view.slice);
    out["scale"] = number(view.scale);
    out["scene"] = view.scene;
    // The thread count of the ViewText is not put into the dict.
    out["aa"] = view.aa;
    return out;
}

}  // namespace vexil::python

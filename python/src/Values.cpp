/*
 * Moves parameter values between Python, the host's variant and the text of a record. Going in,
 * valueFromPython switches on the parameter's type: text, bools and whole numbers for an Int or
 * Bool are put into words and read by host::parseValue through parsed, while floats and colours
 * are rounded by floatFromPython and use parseValue only for the wording of a refusal. The number
 * tests at the bottom of this path are shared by the record functions, which need no ParameterInfo
 * because the form of the value or text decides its type. The functions that touch Python objects
 * need the GIL held.
 */
#include "python/src/Values.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "host/Format.h"
#include "python/src/Errors.h"
#include "tool/base/Errors.h"
#include "tool/settings/Parse.h"
#include "tool/settings/Settings.h"

namespace vexil::python {

namespace {

// release() gives up ownership, so the static is a bare pointer with no destructor that would run
// after the interpreter has ended. If the import throws, the static stays unset and the next call
// imports again.
py::object numbersModule() {
    // Imported once; the interpreter keeps the module alive.
    static PyObject* numbers = py::module_::import("numbers").release().ptr();
    // Borrowing adds a reference for the caller, whose object then drops that one and not the one
    // kept here.
    return py::reinterpret_borrow<py::object>(numbers);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// parseValue, with the tool's warnings (written to standard error by the
// command line) raised as Python warnings instead.
host::Value parsed(const host::ParameterInfo& parameter, const std::string& text) {
    std::ostringstream warnings;
    // std::cerr belongs to the whole process and must get its own buffer back on both ways out,
    // before warnings is destroyed; otherwise later output would go to a dead buffer.
    std::streambuf* const standardError = std::cerr.rdbuf(warnings.rdbuf());
    host::Value value;
    try {
        value = host::parseValue(parameter, text);
    } catch (...) {
        std::cerr.rdbuf(standardError);
        throw;
    }
    std::cerr.rdbuf(standardError);
    std::string said = warnings.str();
    const std::string prefix = "vexil: warning: ";
    // rfind with position 0 looks only at the start, so the prefix goes from the first message
    // alone. "vexil: warning: low\n" becomes "low".
    if (said.rfind(prefix, 0) == 0) said.erase(0, prefix.size());
    while (!said.empty() && said.back() == '\n') said.pop_back();
    // A warnings filter can turn the warning into an exception. PyErr_WarnEx then returns nonzero
    // with the exception already pending, and the caller gets that exception and no value.
    if (!said.empty() && PyErr_WarnEx(PyExc_UserWarning, said.c_str(), 1) != 0) throw py::error_already_set();
    return value;
}

// The tool's message for a value that it cannot read as this parameter's:
// parseValue's own, for the value's repr.
[[noreturn]] void wrongType(const host::ParameterInfo& parameter, py::handle value) {
    // parseValue is called for the exception it throws, and its result is dropped. Should it
    // accept the repr, control goes on to the general message below, so this function never
    // returns and the switch in valueFromPython can rely on that.
    const std::string text = py::repr(value);
    try {
        host::parseValue(parameter, text);
    } catch (const host::UsageError& e) {
        throw WrongType(e.what());
    }
    throw WrongType("invalid value " + text + " for " + quoted(displayName(parameter)) + "; expected a " +
                    host::typeName(parameter.type));
}

// A str must not get here, since it is a sequence too; valueFromPython takes it out first.
OrzaPlugin::Color colourFromPython(const host::ParameterInfo& parameter, py::handle value) {
    if (!py::isinstance<py::sequence>(value)) wrongType(parameter, value);
    const auto items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != 3) {
        // Not three numbers: the command line's words for the same text.
        host::parseValue(parameter, py::repr(value));
        throw host::UsageError("invalid value " + std::string(py::repr(value)) + " for " +
                               quoted(displayName(parameter)) + "; expected three numbers");
    }
    // All three items are tested before one is converted, so that a wrong type is reported with
    // the whole value and not with a single item.
    for (py::handle item : items)
        if (!isRealNumber(item)) wrongType(parameter, value);
    const std::string what = "value for " + quoted(displayName(parameter));
    try {
        return {floatFromPython(items[0], what), floatFromPython(items[1], what), floatFromPython(items[2], what)};
    } catch (const host::UsageError&) {
        // Beyond the float range: the command line's words for the same numbers.
        host::parseValue(parameter, std::string(py::repr(items[0])) + "," + std::string(py::repr(items[1])) + "," +
                                        std::string(py::repr(items[2])));
        // Reached only when parseValue accepts the text; otherwise its exception has taken the
        // place of this one. For (1e39, 0, 0) the text is "1e+39,0,0".
        throw;
    }
}

}  // namespace

// A parameter without a name is shown by its index, such as "#12".
std::string displayName(const host::ParameterInfo& parameter) {
    return parameter.name ? *parameter.name : "#" + std::to_string(parameter.index);
}

bool isBool(py::handle value) {
    if (PyBool_Check(value.ptr())) return true;
    // numpy's bool_ is neither an int nor a bool.
    const std::string type = py::str(py::type::handle_of(value).attr("__name__"));
    // Both tests are needed: an unrelated class could bear the name, and every numpy scalar has a
    // dtype.
    return type == "bool_" && py::hasattr(value, "dtype");
}

// Python's bool is a subclass of int and so counts as Integral, which is why isBool is asked
// first. The type decides and not the value: 3.0 is not whole here.
bool isWholeNumber(py::handle value) {
    return !isBool(value) && py::isinstance(value, numbersModule().attr("Integral"));
}

// Integral lies under Real, so whole numbers pass as well; callers that treat them apart must ask
// isWholeNumber first.
bool isRealNumber(py::handle value) {
    return !isBool(value) && py::isinstance(value, numbersModule().attr("Real"));
}

float floatFromPython(py::handle value, const std::string& what) {
    if (!isRealNumber(value))
        throw WrongType("invalid " + what + " " + std::string(py::repr(value)) + "; expected a number");
    const double d = py::float_(py::reinterpret_borrow<py::object>(value));
    const float f = static_cast<float>(d);
    // Infinity and NaN given as such pass, since d is not finite either. Only a finite number that
    // the cast made infinite is refused: 1e39 throws, while 3.4028235e+38 rounds to the largest
    // float and is kept.
    if (std::isfinite(d) && !std::isfinite(f))
        throw host::UsageError("invalid " + what + " " + std::string(py::repr(value)) +
                               "; expected a float, at most 3.4028235e+38 in magnitude");
    return f;
}

// Text is taken before the switch, whatever the parameter's type. Each case then returns or ends
// in wrongType, which does not return, so no case runs into the next.
host::Value valueFromPython(const host::ParameterInfo& parameter, py::handle value) {
    if (py::isinstance<py::str>(value)) return parsed(parameter, value.cast<std::string>());
    switch (parameter.type) {
        case OrzaPlugin::TypeBool:
            if (isBool(value)) return parsed(parameter, PyObject_IsTrue(value.ptr()) == 1 ? "true" : "false");
            // 1 and 0, as --set reads them; any other number is refused there too.
            if (isWholeNumber(value)) return parsed(parameter, py::str(value));
            wrongType(parameter, value);
        case OrzaPlugin::TypeInt:
            // In decimal through --set's reading: its range and the tool's limits.
            if (isWholeNumber(value)) return parsed(parameter, py::str(py::int_(py::reinterpret_borrow<py::object>(value))));
            wrongType(parameter, value);
        case OrzaPlugin::TypeFloat:
            if (isRealNumber(value)) {
                try {
                    return floatFromPython(value, "value for " + quoted(displayName(parameter)));
                } catch (const host::UsageError&) {
                    // Beyond the float range: the command line's words for the same number.
                    host::parseValue(parameter, py::repr(value));
                    throw;
                }
            }
            wrongType(parameter, value);
        case OrzaPlugin::TypeColor:
            return colourFromPython(parameter, value);
        case OrzaPlugin::TypeString:
            // A str has already been handled above, so None is the one value left to accept.
            if (value.is_none()) return host::Text();
            wrongType(parameter, value);
        default:
            // A hidden parameter: parseValue says so.
            return parsed(parameter, py::repr(value));
    }
}

// A float is widened to Python's double without rounding, so 0.1f comes out as
// 0.10000000149011612. The separate overloads keep a bool from turning into an int.
py::object valueToPython(const host::Value& value) {
    struct ToPython {
        py::object operator()(bool v) const { return py::bool_(v); }
        py::object operator()(int v) const { return py::int_(v); }
        py::object operator()(float v) const { return py::float_(v); }
        py::object operator()(const host::Text& v) const { return v ? py::object(py::str(*v)) : py::object(py::none()); }
        py::object operator()(const OrzaPlugin::Color& v) const {
            return py::make_tuple(py::float_(v.r), py::float_(v.g), py::float_(v.b));
        }
    };
    return std::visit(ToPython{}, value);
}

// The order decides the type: an int is tried before a float, so "3" gives 3 and "0.25" gives
// 0.25. A String holding the word true was recorded with its quotes, so it does not match the
// first test and stays a str. The size test keeps a lone quote from serving as both ends.
py::object recordedValue(const std::string& text) {
    if (text == "true") return py::bool_(true);
    if (text == "false") return py::bool_(false);
    if (text == "(none)") return py::none();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return py::str(text.substr(1, text.size() - 2));
    int whole = 0;
    if (host::readNumber(text, whole)) return py::int_(whole);
    float number = 0.0f;
    if (host::readNumber(text, number)) return py::float_(number);
    OrzaPlugin::Color colour{};
    if (text.find(',') != std::string::npos && host::readColor(text, colour))
        return py::make_tuple(py::float_(colour.r), py::float_(colour.g), py::float_(colour.b));
    // No text that formatValue writes: the text itself.
    return py::str(text);
}

std::string recordedText(py::handle value, const std::string& name) {
    const std::string what = "value of " + quoted(name) + " in the record";
    // Comes before the sequence test, because a str of three characters is also a sequence of
    // length 3.
    if (py::isinstance<py::str>(value)) return quoted(value.cast<std::string>());
    if (value.is_none()) return "(none)";
    if (isBool(value)) return PyObject_IsTrue(value.ptr()) == 1 ? "true" : "false";
    if (isWholeNumber(value)) {
        int whole = 0;
        // int_ turns numpy's integers into Python's, whose text is plain decimal. readNumber
        // serves only as the range check, so 2147483648 is refused and whole itself is not used.
        const std::string text = py::str(py::int_(py::reinterpret_borrow<py::object>(value)));
        if (!host::readNumber(text, whole))
            throw host::UsageError("invalid " + what + " " + text + "; expected an int from -2147483648 to 2147483647");
        return text;
    }
    if (isRealNumber(value)) return host::formatFloat(floatFromPython(value, what));
    if (py::isinstance<py::sequence>(value) && py::len(value) == 3) {
        const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
        return host::formatFloat(floatFromPython(items[0], what)) + "," + host::formatFloat(floatFromPython(items[1], what)) +
               "," + host::formatFloat(floatFromPython(items[2], what));
    }
    // Sequences of another length end here too, as a wrong type and not as a wrong value.
    throw WrongType("invalid " + what + " " + std::string(py::repr(value)) +
                    "; expected a bool, int, float, str, None or three numbers");
}

}  // namespace vexil::python

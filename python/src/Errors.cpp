#include "python/src/Errors.h"

#include <new>

#include "host/TextureModule.h"
#include "tool/base/Errors.h"

namespace vexil::python {

namespace {

// Owned by the module: created once at import, never released.
PyObject* unknownParameterClass = nullptr;
PyObject* loadErrorClass = nullptr;

// A KeyError prints its key as a repr, quotes and all; this one prints the
// tool's line as it is.
PyObject* newUnknownParameterClass(py::module_& module) {
    PyObject* cls = PyErr_NewExceptionWithDoc(
        "vexil.UnknownParameterError",
        "A name that matches no parameter, exactly or in a forgiving form; the message names the nearest.",
        PyExc_KeyError, nullptr);
    if (!cls) throw py::error_already_set();
    py::handle handle(cls);
    handle.attr("__str__") = py::cpp_function(
        [](py::handle self) -> py::str {
            const py::tuple args = self.attr("args");
            return args.empty() ? py::str("") : py::str(args[0]);
        },
        py::is_method(handle));
    module.add_object("UnknownParameterError", handle);
    return cls;
}

}  // namespace

void addExceptions(py::module_& module) {
    unknownParameterClass = newUnknownParameterClass(module);
    loadErrorClass = PyErr_NewExceptionWithDoc(
        "vexil.LoadError", "A module that cannot be loaded or is not a texture module.", PyExc_OSError, nullptr);
    if (!loadErrorClass) throw py::error_already_set();
    module.add_object("LoadError", py::handle(loadErrorClass));

    // Registered translators run newest first, so this one sees the tool's
    // exceptions before pybind11's own catch-all for std::exception.
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) std::rethrow_exception(pending);
        } catch (const UnknownParameter& e) {
            PyErr_SetString(unknownParameterClass, e.what());
        } catch (const WrongType& e) {
            PyErr_SetString(PyExc_TypeError, e.what());
        } catch (const FileError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const host::LoadError& e) {
            PyErr_SetString(loadErrorClass, e.what());
        } catch (const host::UsageError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const host::RuntimeError& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
        }
    });
}

}  // namespace vexil::python

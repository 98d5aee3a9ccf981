// vexil.Texture: one object of a module, its parameters set by name as the
// command line's --set sets them, rendered and probed by the tool's own
// render() and colour requests with the GIL released.
//
// The module's objects take colour requests from many threads at once, but
// a setter or a copy must run alone: each texture has a lock that renders,
// probes and reads share and that setters and copies hold alone. No lock is
// waited for with the GIL held, since a render on another thread needs the
// GIL for its progress and its signals; a texture that its own render's
// progress callback tries to change refuses instead of waiting for itself.
#ifndef VEXIL_PYTHON_TEXTURE_H
#define VEXIL_PYTHON_TEXTURE_H

#include <memory>
#include <shared_mutex>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "host/TextureModule.h"
#include "python/src/View.h"
#include "tool/render/Render.h"

namespace vexil::python {

namespace py = pybind11;

class Module;

class Texture {
public:
    // module: the Python Module that object came from, kept alive with it.
    Texture(py::object module, host::TextureObject object);

    const Module& module() const;
    py::object pythonModule() const { return pythonModule_; }

    void set(py::handle name, py::handle value);
    // A mapping (or pairs) of names and values, then keyword arguments, in order.
    void update(py::handle mapping, const py::kwargs& settings);
    py::object get(py::handle name) const;
    bool has(py::handle name) const;
    py::dict settings() const;
    std::unique_ptr<Texture> copy() const;

    // An array of shape (height, width, 3), float32: the window's pixels.
    py::array render(const ViewArguments& view, const py::object& progress) const;
    // An array of shape (n, 3) (or (3,) for one point) of float32 colours.
    py::array probe(py::handle points, py::handle threads) const;
    // The record of a render of this texture with that view.
    py::dict record(const ViewArguments& view) const;
    // The view (and window) recorded in path, with the arguments given over it.
    py::array renderLike(py::handle path, const ViewArguments& view, const py::object& progress) const;

    std::string repr() const;

private:
    friend class LockedForReading;
    friend class LockedForWriting;
    py::array renderWith(const host::RenderSettings& settings, const py::object& progress) const;

    py::object pythonModule_;
    host::TextureObject object_;
    mutable std::shared_mutex mutex_;
};

void addTexture(py::module_& package);

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_TEXTURE_H

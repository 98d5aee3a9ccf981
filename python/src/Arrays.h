// numpy arrays over the tool's own float buffers, without a copy: the array
// owns the buffer through a capsule and frees it when the last view goes.
#ifndef VEXIL_PYTHON_ARRAYS_H
#define VEXIL_PYTHON_ARRAYS_H

#include <memory>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace vexil::python {

namespace py = pybind11;

// A C-contiguous float32 array of that shape over values (whose size is the
// shape's product), writable, owning them.
inline py::array floatArray(std::vector<float>&& values, const std::vector<py::ssize_t>& shape) {
    auto owned = std::make_unique<std::vector<float>>(std::move(values));
    float* const data = owned->data();
    py::capsule owner(owned.get(), [](void* buffer) { delete static_cast<std::vector<float>*>(buffer); });
    owned.release();  // the capsule's now
    return py::array_t<float>(shape, data, owner);
}

}  // namespace vexil::python

#endif  // VEXIL_PYTHON_ARRAYS_H

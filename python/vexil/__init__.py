"""Vexil in Python: the texture module that the vexil command loads, its
parameters by name, its renders and probes as numpy arrays with exactly the
command's bits, and the command's image files and records.

    import vexil
    module = vexil.Module()                              # VEXIL_MODULE, or the installed module
    texture = module.texture(line_width=0.25, axis="Y")  # forgiving names, as --set takes them
    pixels = texture.render((256, 128), aa=2)            # float32, shape (128, 256, 3)
    vexil.write("lines.exr", pixels, record=texture.record((256, 128), aa=2))

Module
    Module(path=None) loads a module through the installed loader: the file
    that VEXIL_MODULE names, or else the module installed with this package
    (found relative to the package, so the installation may move). Its name,
    version and template, and its parameters and groups as Parameter and
    Group objects (index, name, type, default, choices, group, and the
    preview page's hint: min, max, step, help).

Texture
    module.texture(**settings) makes one; texture["line-width"] = 0.25 and
    texture.set("Line Width", 0.25) set a parameter by its exact name or a
    forgiving form (any case, "-" or "_" for spaces). A value is a text read as
    `vexil render --set` reads it ("0.25", "on", "#ff8000") or a Python value
    of the parameter's type (bool, int, float, three numbers for a colour, a
    str choice). texture.settings() gives every value by name, a dict that
    module.texture() takes back; texture.copy() an independent texture.

Rendering
    texture.render(size, bounds=, scene=, slice=, scale=, aa=, threads=,
    region=, progress=) returns a C-contiguous float32 array of shape
    (height, width, 3), rows from the top: the linear values that
    `vexil render -o FILE.exr` stores for the same settings, bit for bit.
    texture.probe(points) takes an (n, 3) array of positions and returns
    (n, 3) float32 colours, the values `vexil probe X Y Z` prints.

Threads and the GIL
    render() and probe() release the GIL and work on all cores (or
    `threads`), so other Python threads run meanwhile, and several threads
    may render the same or different textures at once. The thread that
    called waits, taking the GIL back every tenth of a second to call
    `progress(rows_done, rows)` and to let Ctrl-C through: KeyboardInterrupt
    stops the render. A texture changes only between its renders: a change
    waits for the renders running on other threads.

Files
    vexil.write(path, pixels, record=None, depth=8, linear=False, type="float")
    writes a .png (8 or 16 bits, sRGB-encoded or linear data) or an .exr
    (float or half) through the command's own image layer, whole or not at
    all; vexil.read(path) reads one back as float32 linear values;
    vexil.record(path) gives the record of how a file that vexil wrote was
    made, as a dict; texture.render_like(path) renders with the view that an
    image records.

Errors
    A name that matches no parameter raises UnknownParameterError (a
    KeyError); a value, view or file name the command would refuse raises
    ValueError with the command's message, and a value of another type
    TypeError; a module that cannot be loaded LoadError (an OSError); a file
    that cannot be read or written OSError.
"""

from ._vexil import (
    Group,
    Hint,
    LoadError,
    Module,
    Parameter,
    Texture,
    UnknownParameterError,
    __version__,
    read,
    record,
    tool_version,
    write,
)

__all__ = [
    "Group",
    "Hint",
    "LoadError",
    "Module",
    "Parameter",
    "Texture",
    "UnknownParameterError",
    "read",
    "record",
    "tool_version",
    "write",
]

# The classes and functions belong to this package for help() and repr().
for _name in __all__:
    _item = globals()[_name]
    if isinstance(_item, type) or callable(_item):
        try:
            _item.__module__ = __name__
        except (AttributeError, TypeError):
            pass
del _name, _item

/*
 * Makes a module's texture object usable from Python: its parameters are read and set by name, and
 * images, probes and records are made from it. The methods reach object_ under the texture's
 * mutex_, shared for reads and renders, alone for changes and copies. Renders and probes go
 * through runReleased, with BusyHere marking the texture, so that Python code run by the waiting
 * thread can still read it but not change it. render and renderLike both end in renderWith, and
 * addTexture binds the methods to the Python class.
 */
#include "python/src/Texture.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "host/Format.h"
#include "host/ShadingContext.h"
#include "python/src/Arrays.h"
#include "python/src/Errors.h"
#include "python/src/Files.h"
#include "python/src/Module.h"
#include "python/src/Path.h"
#include "python/src/RecordDict.h"
#include "python/src/Released.h"
#include "python/src/Values.h"
#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/base/Limits.h"
#include "tool/render/Record.h"
#include "tool/render/RecordCheck.h"
#include "tool/settings/Settings.h"

namespace vexil::python {

using namespace pybind11::literals;

namespace {

// Points of one probe task: enough to outweigh the task, few enough to spread.
constexpr std::size_t kProbeGrain = 4096;

// The textures whose render or probe this thread waits for, innermost last:
// a progress callback runs on the thread that waits.
thread_local std::vector<const Texture*> busyHere;

// Searches the whole stack, not just its end: a callback of texture A may render B, and in B's
// callback A is still busy.
bool busyOnThisThread(const Texture* texture) {
    return std::find(busyHere.begin(), busyHere.end(), texture) != busyHere.end();
}

// Lives in the scope of the call that waits, so entries come off in the reverse of the order they
// went on, also when an exception ends the call. A copy would pop an entry it never pushed, hence
// the deleted copies.
class BusyHere {
public:
    explicit BusyHere(const Texture* texture) { busyHere.push_back(texture); }
    ~BusyHere() { busyHere.pop_back(); }
    BusyHere(const BusyHere&) = delete;
    BusyHere& operator=(const BusyHere&) = delete;
};

}  // namespace

// The texture's lock, shared; when another thread holds it alone, waited for
// with the GIL released. A render waiting on this thread holds it already.
class LockedForReading {
public:
    explicit LockedForReading(const Texture& texture) : lock_(texture.mutex_, std::defer_lock) {
        // On the busy path lock_ owns nothing and releases nothing; the outer render's shared lock
        // covers the read. Waiting here instead could hang: a writer queued behind that render may
        // keep new readers out, and the render cannot end before its callback returns.
        if (lock_.try_lock() || busyOnThisThread(&texture)) return;
        // The thread that has the lock may need the GIL before it can let go, so waiting with the
        // GIL held could block both for good.
        py::gil_scoped_release released;
        lock_.lock();
    }

private:
    std::shared_lock<std::shared_mutex> lock_;
};

// The texture's lock, alone; waited for with the GIL released, and refused
// to the progress callback of the texture's own render.
class LockedForWriting {
public:
    explicit LockedForWriting(const Texture& texture) : lock_(texture.mutex_, std::defer_lock) {
        if (lock_.try_lock()) return;
        // The render on this thread keeps its shared lock until the callback returns, so a wait
        // for the lock alone would never end.
        if (busyOnThisThread(&texture))
            throw host::RuntimeError(
                "the texture is rendering on this thread: it can change once render() or probe() has returned, not "
                "from its own progress callback");
        py::gil_scoped_release released;
        lock_.lock();
    }

private:
    std::unique_lock<std::shared_mutex> lock_;
};

Texture::Texture(py::object module, host::TextureObject object)
    : pythonModule_(std::move(module)), object_(std::move(object)) {}

// The reference leads into the Python Module object that pythonModule_ keeps alive, so it must not
// be used beyond the life of that object.
const Module& Texture::module() const { return pythonModule_.cast<const Module&>(); }

// Looks the parameter up under the shared lock, reads the value with no lock, then applies it
// under the lock alone. The inner block must end before that last step, or the thread would wait
// for its own shared lock.
void Texture::set(py::handle name, py::handle value) {
    host::ParameterInfo parameter;
    {
        const LockedForReading locked(*this);
        parameter = object_.parameter(parameterIndex(object_, name));
    }
    const host::Value v = valueFromPython(parameter, value);
    const LockedForWriting locked(*this);
    host::applyValue(object_, parameter, v);
}

void Texture::update(py::handle mapping, const py::kwargs& settings) {
    // Every value is read first and all are applied under one lock: a render
    // that runs meanwhile sees the texture before or after, never half
    // changed, and a value that does not read changes nothing.
    std::vector<std::pair<host::ParameterInfo, host::Value>> changes;
    // The shared lock is held only for the lookup of each name and is gone before the value is
    // read. An unknown name throws here too, before the first applyValue.
    const auto read = [&](py::handle name, py::handle value) {
        host::ParameterInfo parameter;
        {
            const LockedForReading locked(*this);
            parameter = object_.parameter(parameterIndex(object_, name));
        }
        host::Value v = valueFromPython(parameter, value);
        changes.emplace_back(std::move(parameter), std::move(v));
    };
    // py::dict takes a dict as it is and builds one from another mapping or from pairs such as
    // [("Axis", "Y")].
    if (!mapping.is_none())
        for (const auto& [name, value] : py::dict(py::reinterpret_borrow<py::object>(mapping))) read(name, value);
    for (const auto& [name, value] : settings) read(name, value);
    const LockedForWriting locked(*this);
    // Applied in the order read, so a parameter named twice ends with the later value:
    // update({"Axis": "Y"}, Axis="X") leaves X.
    for (const auto& [parameter, value] : changes) host::applyValue(object_, parameter, value);
}

py::object Texture::get(py::handle name) const {
    const LockedForReading locked(*this);
    // A name that matches nothing throws from parameterIndex, while a known parameter without a
    // value gives None.
    const std::optional<host::Value> value = object_.value(parameterIndex(object_, name));
    return value ? valueToPython(*value) : py::none();
}

bool Texture::has(py::handle name) const {
    // A key of another type is simply not in the texture, as with a dict: 3 in texture is False,
    // not an error.
    if (!py::isinstance<py::str>(name)) return false;
    const LockedForReading locked(*this);
    try {
        // Called only to see whether it throws. A parameter that is found counts as present even
        // where get would give None.
        parameterIndex(object_, name);
        return true;
    } catch (const UnknownParameter&) {
        return false;
    }
}

py::dict Texture::settings() const {
    const LockedForReading locked(*this);
    py::dict out;
    for (const host::ParameterInfo& parameter : object_.parameters()) {
        // As a record holds them: what can be set by name and has a value.
        if (!parameter.name || parameter.type == OrzaPlugin::TypeNone) continue;
        if (const std::optional<host::Value> value = object_.value(parameter.index))
            out[py::str(*parameter.name)] = valueToPython(*value);
    }
    return out;
}

std::unique_ptr<Texture> Texture::copy() const {
    // Held alone although this texture does not change: a copy waits for running renders, and one
    // asked for in the texture's own progress callback is refused.
    const LockedForWriting locked(*this);
    return std::make_unique<Texture>(pythonModule_, object_.copy());
}

// The common end of render and renderLike. The callback is checked before anything is locked or
// rendered, so a wrong one fails at once and not at its first call.
py::array Texture::renderWith(const host::RenderSettings& settings, const py::object& progress) const {
    if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw WrongType("progress is " + std::string(py::repr(progress)) + ", not a callable");
    // Declared before busy and so released after it: the mark never outlasts the lock it stands
    // for.
    const LockedForReading locked(*this);
    const BusyHere busy(this);
    const host::PixelWindow window = host::renderedWindow(settings);
    host::Image image;
    // The work is sized in samples but progress counts the window's rows. 512 x 512 at aa 2 makes
    // 1048576 samples and gets a thread; a region of 100 x 50 at aa 2 makes 20000 and runs on this
    // one. The product is taken in double, where it cannot overflow an int.
    runReleased(
        [&](const host::StopRequested& stopRequested, host::RowCounter& rows) {
            image = host::render(object_, settings, &rows, stopRequested);
        },
        static_cast<double>(window.width) * window.height * settings.aa * settings.aa, window.height, progress);
    return floatArray(std::move(image.rgb), {image.height, image.width, 3});
}

py::array Texture::render(const ViewArguments& view, const py::object& progress) const {
    return renderWith(renderSettingsOf(view), progress);
}

py::array Texture::probe(py::handle points, py::handle threads) const {
    const int threadCount = threadsOf(threads);
    // ensure gives an empty handle instead of throwing when numpy cannot convert, which lets the
    // message below name the points. Lists and float64 arrays become a dense row-major float32
    // array, which the indexing by 3 * i relies on.
    const auto input = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(points);
    if (!input)
        throw WrongType("points must be numbers of shape (n, 3) or (3,), not " + std::string(py::repr(points)));
    const bool one = input.ndim() == 1;
    // (3,) is one point, (3, 3) is three, and (0, 3) passes and gives an empty array of the same
    // shape.
    if (!(one && input.shape(0) == 3) && !(input.ndim() == 2 && input.shape(1) == 3))
        throw host::UsageError("points must be of shape (n, 3) or (3,), not " + std::string(py::str(input.attr("shape"))));
    const std::size_t count = one ? 1 : static_cast<std::size_t>(input.shape(0));
    // A copy of the positions: the caller's array may change while the GIL is let go.
    std::vector<OrzaPlugin::Point> positions(count);
    const float* coordinates = input.data();
    for (std::size_t i = 0; i < count; ++i)
        positions[i] = {coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]};
    // Sized in advance so that the tasks can fill it without a lock, each writing only its own
    // points: point 2 owns elements 6, 7 and 8.
    std::vector<float> colours(3 * count);

    const LockedForReading locked(*this);
    // There is no progress callback here, but during a long probe a Python signal handler may run
    // on this thread and use the texture.
    const BusyHere busy(this);
    // Each point counts as one sample, so fewer than 65536 points take the short path, where
    // signals wait until the work is done. The total of 0 is never reported, as there is no
    // callback.
    runReleased(
        [&](const host::StopRequested& stopRequested, host::RowCounter&) {
            host::onThreads(threadCount, [&] {
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kProbeGrain),
                                  [&](const tbb::blocked_range<std::size_t>& part) {
                                      // Leaves this part's colours at 0, which no caller sees:
                                      // stop is set only together with an exception, and
                                      // runReleased then throws it instead of returning.
                                      if (stopRequested()) return;
                                      host::ColorRequests requests(object_.texture());
                                      for (std::size_t i = part.begin(); i != part.end(); ++i) {
                                          const OrzaPlugin::Color& c = requests.at(positions[i]);
                                          colours[3 * i] = c.r;
                                          colours[3 * i + 1] = c.g;
                                          colours[3 * i + 2] = c.b;
                                      }
                                  });
            });
        },
        static_cast<double>(count), 0, py::none());
    if (one) return floatArray(std::move(colours), {3});
    return floatArray(std::move(colours), {static_cast<py::ssize_t>(count), 3});
}

py::dict Texture::record(const ViewArguments& view) const {
    const host::RenderSettings settings = renderSettingsOf(view);
    const LockedForReading locked(*this);
    host::Record r = host::renderRecord(module().module(), object_, settings);
    // Set last, because the digest is taken from the record's other entries, which must be filled
    // in by then.
    r.digest = host::settingsDigest(r);
    return recordToPython(r);
}

// Checks first what the record says about its own file, then whether it fits this tool and module,
// and last whether its view reads. No lock is held meanwhile; renderWith takes it. Each refusal
// comes before a pixel is rendered.
py::array Texture::renderLike(py::handle path, const ViewArguments& view, const py::object& progress) const {
    const std::string file = pathOf(path);
    const host::Record r = fileRecord(file);
    // The checks of render --like, in its order and words.
    if (r.isSweep())
        throw host::RuntimeError(file + " is a sweep sheet; render_like renders again an image that vexil render wrote");
    if (!r.unknown.empty())
        throw host::RuntimeError(file + " records " + host::messageText(r.unknown.front().first) + ", which " +
                                 host::toolVersion() + " does not know; it cannot render the image again");
    host::checkIntact(r, file);
    if (!r.pixelsMismatch.empty())
        throw host::RuntimeError(file + "'s record is not that of its pixels: " + r.pixelsMismatch);
    // The package converts no colours: the values it would give are not the image's.
    if (!r.colorspace.empty())
        throw host::RuntimeError(file + "'s values were converted " + host::quotedText(r.colorspace) +
                                 " by OpenColorIO, which the package does not do; vexil render --like converts again");
    // Another tool version only warns, while another module or module version below is an error.
    if (r.tool != host::toolVersion()) {
        const std::string warning =
            file + " was made by " + host::messageText(r.tool) + "; this is " + host::toolVersion();
        // A nonzero result means that Python's warning filters turned the warning into an
        // exception; it is already set and only has to be passed on.
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
    }
    const host::TextureModule& mine = module().module();
    if (r.moduleName != mine.name() || r.moduleVersion != mine.version())
        throw host::RuntimeError(file + " was made by the module " + host::quotedText(r.moduleName) + " " +
                                 host::messageText(r.moduleVersion) + "; this texture's module " + mine.path() +
                                 " is " + host::quotedText(mine.name()) + " " + host::messageText(mine.version()));
    // This check gets the module, not the texture: the render below uses the texture's present
    // values, whatever parameters the record holds.
    host::checkRecordedParameters(r, mine, file);
    if (const std::string why = host::cosineMismatch(r, mine, file); !why.empty()) {
        const std::string warning = why + ": its pixels may differ where the two cosines round differently";
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
    }
    // A trial reading whose result is dropped. It keeps the two sources of errors apart: recorded
    // text that does not read becomes a RuntimeError naming the file, while the caller's own
    // arguments are left to renderSettingsOf below.
    try {
        host::ViewText recorded = r.view;
        // With a window, the recorded size is that of the full image, which may exceed what is
        // rendered whole. Only this copy gets the wider limit.
        if (r.window) recorded.maxSide = host::kMaxFullSide;
        host::readView(recorded, host::kDefaultSide);
    } catch (const host::UsageError& e) {
        throw host::RuntimeError("cannot render " + file + " again: its record holds " + e.what());
    }
    return renderWith(renderSettingsOf(view, r.view, r.window), progress);
}

std::string Texture::repr() const {
    const LockedForReading locked(*this);
    const Module& m = module();
    std::string changed;
    for (const host::ParameterInfo& parameter : object_.parameters()) {
        if (!parameter.name || parameter.type == OrzaPlugin::TypeNone) continue;
        const std::optional<host::Value> value = object_.value(parameter.index);
        const std::optional<host::Value> initial = m.reference().value(parameter.index);
        // Values are compared as text, with "-" for none, so a NaN that was there from the start
        // is not listed as changed, though as a float it would differ from itself.
        const std::string text = value ? host::formatValue(*value) : "-";
        // Two changes give ": Axis=Y, Line Width=0.25": a colon before the first, a comma before
        // each later one.
        if (text != (initial ? host::formatValue(*initial) : "-"))
            changed += (changed.empty() ? ": " : ", ") + *parameter.name + "=" + text;
    }
    return "<vexil.Texture of " + std::string(m.module().name()) + " " + m.module().version() + changed + ">";
}

namespace {

// The view arguments of render(), record() and render_like(), in the order
// of the command line's options.
ViewArguments viewArguments(py::object size, py::object bounds, py::object scene, py::object slice, py::object scale,
                            py::object aa, py::object threads, py::object region) {
    // The eight parameters share one type, so a swapped pair would compile unnoticed; callers must
    // keep to the order of the signature. An argument left out in Python arrives as None.
    ViewArguments view;
    view.size = std::move(size);
    view.bounds = std::move(bounds);
    view.scene = std::move(scene);
    view.slice = std::move(slice);
    view.scale = std::move(scale);
    view.aa = std::move(aa);
    view.threads = std::move(threads);
    view.region = std::move(region);
    return view;
}

constexpr const char* kTextureDoc = R"(One object of a module, made by Module.texture(); its parameters are set
by name as `vexil render --set` sets them.

texture["line-width"] = 0.25, texture.set("Line Width", 0.25) and
texture.update({"Axis": "Y"}, turbulence=0.5) take a parameter's exact name
or a forgiving form (any case, "-" or "_" for spaces). A value is either a
text, read as --set reads it ("0.25", "on", "#ff8000", "nan"), or a Python
value of the parameter's type: bool, int, float (rounded once to float32),
a sequence of three numbers for a colour, str for a choice (None: no text).
A name that matches none raises UnknownParameterError (a KeyError), a value
that does not read ValueError, a value of another type TypeError, each with
the command line's message.

render() and probe() release the GIL and run on all cores (or `threads`);
the texture may be read, rendered and probed from many threads at once,
while a change waits for the renders running.)";

constexpr const char* kRenderDoc = R"(Renders the texture as `vexil render` does and returns the pixels.

Returns a numpy array of shape (height, width, 3) and dtype float32, rows from
the top: the linear values that `vexil render -o FILE.exr` writes for the same
settings, bit for bit (the window's pixels with `region`).

size      int (square), (width, height) or "WxH"; 512 by default
bounds    (x0, y0, x1, y1), the rectangle of the plane the pixels tile; (-2, -2, 2, 2)
scene     "plane" or "sphere" (a lit material ball)
slice     the plane's z; 0
scale     the sphere's sample positions are its surface points times this; 2
aa        N: N x N samples per pixel, 1 to 16
threads   None or 0: all cores; or 1 to 1024
region    (x, y, width, height): only those pixels of the `size` image, each
          sampled where the whole image samples it (up to 1048576 a side)
progress  called as progress(rows_done, rows) on this thread every tenth of a
          second, and once at the end; raising in it stops the render

Numbers may also be given as the options' texts ("0.1"). The GIL is released
while the render runs; Ctrl-C stops it and raises KeyboardInterrupt.)";

constexpr const char* kProbeDoc = R"(The colours at positions, as `vexil probe X Y Z` prints them.

points is an array-like of shape (n, 3) (converted to float32 as numpy
rounds) or one point of shape (3,); returns float32 colours of the same shape.
Runs on all cores (or `threads`) with the GIL released.)";

constexpr const char* kRecordDoc = R"(The record that `vexil render` would write into the image of this view
(a dict, as vexil.record() reads one); vexil.write(path, pixels, record=...)
stores it with the pixels.)";

constexpr const char* kRenderLikeDoc = R"(Renders this texture with the view recorded in an image that vexil wrote.

The recorded size, bounds, scene, slice, scale, aa and window, each argument
given in place of the recorded one (as view options do with
`vexil render --like`). The record must be intact and of this texture's
module; an image painted with another cosine than the module's gives a
UserWarning (its pixels may differ where the two round differently). To render the image itself again, make the texture from the record
first: module.texture(vexil.record(path)["parameters"]).render_like(path).)";

}  // namespace

void addTexture(py::module_& package) {
    // mapping is positional only in update, so a parameter called "mapping" can still be set by
    // keyword. In render and record everything after size is keyword only, which lets the Python
    // order of the options change without breaking callers.
    py::class_<Texture>(package, "Texture", kTextureDoc)
        .def_property_readonly("module", &Texture::pythonModule, "The Module this texture is an object of.")
        .def("set", &Texture::set, "name"_a, "value"_a, "Sets one parameter by name (texture[name] = value).")
        .def("update", &Texture::update, "mapping"_a = py::none(), py::pos_only(),
             "Sets parameters from a mapping (or pairs) and then from keyword arguments, in order, all at once: "
             "a value that does not read changes none of them.")
        .def("__getitem__", &Texture::get, "name"_a)
        .def("__setitem__", &Texture::set, "name"_a, "value"_a)
        .def("__contains__", &Texture::has, "name"_a)
        .def("settings", &Texture::settings,
             "Every parameter's value by its exact name, in index order: a dict that Module.texture() takes back.")
        .def("copy", &Texture::copy, "An independent texture with the same values (the module's own copy).")
        .def("__copy__", &Texture::copy)
        .def("__deepcopy__", [](const Texture& t, py::handle) { return t.copy(); }, "memo"_a)
        .def(
            "render",
            [](const Texture& t, py::object size, py::object bounds, py::object scene, py::object slice,
               py::object scale, py::object aa, py::object threads, py::object region, py::object progress) {
                return t.render(viewArguments(size, bounds, scene, slice, scale, aa, threads, region), progress);
            },
            "size"_a = py::none(), py::kw_only(), "bounds"_a = py::none(), "scene"_a = py::none(),
            "slice"_a = py::none(), "scale"_a = py::none(), "aa"_a = py::none(), "threads"_a = py::none(),
            "region"_a = py::none(), "progress"_a = py::none(), kRenderDoc)
        .def("probe", &Texture::probe, "points"_a, py::kw_only(), "threads"_a = py::none(), kProbeDoc)
        .def(
            "record",
            [](const Texture& t, py::object size, py::object bounds, py::object scene, py::object slice,
               py::object scale, py::object aa, py::object region) {
                // A record renders nothing, so it takes no threads argument and None fills the
                // place.
                return t.record(viewArguments(size, bounds, scene, slice, scale, aa, py::none(), region));
            },
            "size"_a = py::none(), py::kw_only(), "bounds"_a = py::none(), "scene"_a = py::none(),
            "slice"_a = py::none(), "scale"_a = py::none(), "aa"_a = py::none(), "region"_a = py::none(), kRecordDoc)
        .def(
            "render_like",
            [](const Texture& t, py::object path, py::object size, py::object bounds, py::object scene,
               py::object slice, py::object scale, py::object aa, py::object threads, py::object region,
               py::object progress) {
                return t.renderLike(path, viewArguments(size, bounds, scene, slice, scale, aa, threads, region),
                                    progress);
            },
            "path"_a, py::kw_only(), "size"_a = py::none(), "bounds"_a = py::none(), "scene"_a = py::none(),
            "slice"_a = py::none(), "scale"_a = py::none(), "aa"_a = py::none(), "threads"_a = py::none(),
            "region"_a = py::none(), "progress"_a = py::none(), kRenderLikeDoc)
        .def("__repr__", &Texture::repr);
}

}  // namespace vexil::python

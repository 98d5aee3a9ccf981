"""Parameters by name and value as `--set` takes them: forgiving names, texts
and Python values, the command line's messages as exceptions, settings that
feed back, copies, and what a module says of itself against `vexil info`."""
import copy
import json
import pathlib
import warnings

import numpy as np
import pytest

import vexil
from conftest import assert_same_bits, run_tool, tool_error


@pytest.mark.parametrize("name", ["Line Width", "line width", "line-width", "LINE_WIDTH", "Line_width"])
def test_forgiving_names(module, name):
    texture = module.texture()
    texture[name] = 0.25
    assert texture["Line Width"] == np.float32(0.25)
    assert name in texture
    assert module.parameter(name).index == 5
    assert module.texture({name: "0.25"}).settings() == texture.settings()


# Python values and the texts --set reads, each pair the same value.
SAME_VALUES = [
    ("turbulence", 0.1, "0.1"),
    ("turbulence", np.float32(0.1), "0.1"),
    ("turbulence", 3, "3"),
    ("turbulence", float("-inf"), "-inf"),
    ("octaves", 12, "12"),
    ("octaves", np.int64(12), "12"),
    ("invert", True, "on"),
    ("invert", 1, "yes"),
    ("invert", np.bool_(False), "off"),
    ("line color", (1, 0.5, 0.25), "1,0.5,0.25"),
    ("line color", np.array([1.0, 0.5, 0.25]), "1,0.5,0.25"),
    ("fill color", [0.2, 0.4, 0.6], "0.2,0.4,0.6"),
    ("axis", "Z", "Z"),
]


@pytest.mark.parametrize("name, value, text", SAME_VALUES)
def test_python_values_and_texts_agree(module, name, value, text):
    by_value, by_text = module.texture(), module.texture()
    by_value[name] = value
    by_text.set(name, text)
    assert repr(by_value.settings()) == repr(by_text.settings())


def srgb_decoded(code):
    """The linear value a display code stands for, by the sRGB transfer function."""
    v = code / 255
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def test_hex_colours_are_display_colours(module):
    texture = module.texture(line_color="#ff8040")
    r, g, b = texture["line color"]
    assert r == 1.0
    assert g == pytest.approx(srgb_decoded(128), rel=1e-6)
    assert b == pytest.approx(srgb_decoded(64), rel=1e-6)
    assert module.texture(line_color="#000000")["line color"] == (0.0, 0.0, 0.0)


def test_values_come_back_as_python_values(module):
    texture = module.texture(line_color="#ff8000", octaves=3, invert="true", axis="Y", omega=0.5)
    r, g, b = texture["line color"]
    assert (r, b) == (1.0, 0.0) and g == pytest.approx(srgb_decoded(128), rel=1e-6)
    assert texture["octaves"] == 3 and type(texture["octaves"]) is int
    assert texture["invert"] is True
    assert texture["axis"] == "Y"
    assert texture["omega"] == 0.5 and type(texture["omega"]) is float


# (parameter, value, exception, the --set words whose message it carries)
REFUSED = [
    ("octaves", "many", ValueError, "octaves=many"),
    ("octaves", 2000, ValueError, "octaves=2000"),
    ("octaves", 2**40, ValueError, "octaves=1099511627776"),
    ("octaves", 8.5, TypeError, "octaves=8.5"),
    ("octaves", True, TypeError, "octaves=True"),
    ("invert", "maybe", ValueError, "invert=maybe"),
    ("invert", 2, ValueError, "invert=2"),
    ("invert", 1.0, TypeError, "invert=1.0"),
    ("axis", "W", ValueError, "axis=W"),
    ("axis", 3, TypeError, "axis=3"),
    ("line color", "1,2", ValueError, "line color=1,2"),
    ("line color", (1, 2), ValueError, "line color=(1, 2)"),
    ("line color", 5, TypeError, "line color=5"),
    ("line color", (1, "a", 2), TypeError, "line color=(1, 'a', 2)"),
    ("line width", "wide", ValueError, "line width=wide"),
    ("line width", 1e39, ValueError, "line width=1e+39"),
    ("line width", [1], TypeError, "line width=[1]"),
    ("line width", None, TypeError, "line width=None"),
    ("linewidht", 1, vexil.UnknownParameterError, "linewidht=1"),
    (" ", 1, vexil.UnknownParameterError, " =1"),
]


@pytest.mark.parametrize("name, value, error, setting", REFUSED)
def test_refused_with_the_command_lines_words(module, name, value, error, setting):
    texture = module.texture(line_width=0.3)
    before = repr(texture.settings())
    with pytest.raises(error) as raised:
        texture[name] = value
    assert str(raised.value) == tool_error("probe", "0", "0", "0", "--set", setting)
    assert repr(texture.settings()) == before
    with pytest.raises(error):
        module.texture({name: value})


def test_unknown_names_are_key_errors(module):
    texture = module.texture()
    with pytest.raises(KeyError):
        texture["colour of the lines"]
    assert "colour of the lines" not in texture and 5 not in texture
    with pytest.raises(TypeError, match="a parameter's name is a str"):
        texture[5] = 1
    with pytest.raises(vexil.UnknownParameterError):
        module.parameter("nothing")


def test_octaves_beyond_64_warn_as_the_command_line_does(module):
    with pytest.warns(UserWarning, match=r"^Octaves 100 is above 64: octaves past that sample finer"):
        module.texture(octaves=100)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        module.texture(octaves=64)


def test_settings_feed_back(module):
    texture = module.texture(turbulence=0.7, line_width=0.15, random_color=True, random_fill=(0.1, 0.9, 0.3),
                             seed=42, axis="Y")
    settings = texture.settings()
    assert list(settings) == [p.name for p in module.parameters]
    again = module.texture(settings)
    assert repr(again.settings()) == repr(settings)
    assert_same_bits(again.render(40, aa=2), texture.render(40, aa=2))
    also = module.texture(**settings)
    assert repr(also.settings()) == repr(settings)


def test_update_applies_in_order(module):
    texture = module.texture()
    texture.update({"line width": 0.1, "Line Width": 0.2}, line_width=0.3)
    assert texture["line width"] == np.float32(0.3)
    texture.update([("axis", "Z")])
    assert texture["axis"] == "Z"
    # All or nothing: a value that does not read changes none of the others.
    with pytest.raises(ValueError, match='invalid value "maybe" for "Invert"'):
        texture.update(line_width=0.5, invert="maybe")
    assert texture["line width"] == np.float32(0.3)


def test_copies_are_independent(module):
    texture = module.texture(line_width=0.4)
    for twin in (texture.copy(), copy.copy(texture), copy.deepcopy(texture)):
        assert repr(twin.settings()) == repr(texture.settings())
        twin["line width"] = 0.05
        assert texture["line width"] == np.float32(0.4)
        assert twin.module.path == texture.module.path


def test_module_says_what_vexil_info_says(module):
    info = json.loads(run_tool("info", "--json").stdout)
    assert (module.path, module.name, module.version, module.template) == tuple(
        info["module"][key] for key in ("path", "name", "version", "template"))
    assert (module.label, module.texture_version, module.description) == tuple(
        info["texture"][key] for key in ("label", "version", "description"))
    assert [g.name for g in module.groups] == [g["name"] for g in info["groups"]]
    listed = [(g["name"], p) for g in info["groups"] for p in g["parameters"]]
    assert len(listed) == len(module.parameters)
    for group, want in listed:
        got = module.parameters[want["index"]]
        assert (got.index, got.name, got.type, got.choices, got.group) == (
            want["index"], want["name"], want["type"], want["choices"], group)
        default = got.default
        value = want["value"]
        if isinstance(value, dict):  # a colour
            value = (value["r"], value["g"], value["b"])
        if isinstance(default, tuple):
            default = tuple(float(np.float32(v)) for v in default)
            value = tuple(float(np.float32(v)) for v in value)
        elif isinstance(default, float):
            value = float(np.float32(value))
        assert default == value, got.name
        assert got.hint.min <= got.hint.max and got.hint.step > 0
    assert [p.name for p in module.groups[0].parameters] == [p["name"] for p in info["groups"][0]["parameters"]]


def test_module_paths(module, monkeypatch, tmp_path):
    assert vexil.Module(pathlib.Path(module.path)).path == module.path
    assert vexil.Module(module.path.encode()).path == module.path
    missing = tmp_path / "none.so"
    with pytest.raises(vexil.LoadError) as raised:
        vexil.Module(missing)
    assert isinstance(raised.value, OSError)
    assert str(raised.value) == tool_error("info", "--module", str(missing))
    monkeypatch.setenv("VEXIL_MODULE", str(missing))
    with pytest.raises(vexil.LoadError, match="none.so"):
        vexil.Module()
    monkeypatch.setenv("VEXIL_MODULE", module.path)
    assert vexil.Module().path == module.path


# (view arguments, exception, the command line's words)
VIEWS_REFUSED = [
    ({"aa": 17}, ValueError, ["--aa", "17"]),
    ({"aa": 0}, ValueError, ["--aa", "0"]),
    ({"size": 0}, ValueError, ["--size", "0"]),
    ({"size": (20000, 10)}, ValueError, ["--size", "20000x10"]),
    ({"size": "12y4"}, ValueError, ["--size", "12y4"]),
    ({"bounds": (0, 0, 0, 1)}, ValueError, ["--bounds", "0,0,0,1"]),
    ({"bounds": "1,2,3"}, ValueError, ["--bounds", "1,2,3"]),
    ({"bounds": (0, 0, float("inf"), 1)}, ValueError, ["--bounds", "0,0,inf,1"]),
    ({"scene": "cube"}, ValueError, ["--scene", "cube"]),
    ({"slice": "abc"}, ValueError, ["--slice", "abc"]),
    ({"scale": 0}, ValueError, ["--scale", "0"]),
    ({"threads": 2000}, ValueError, ["--threads", "2000"]),
    ({"size": 64, "region": (60, 0, 10, 10)}, ValueError, ["--size", "64", "--region", "60,0,10,10"]),
    ({"size": 64, "region": "1,2,3"}, ValueError, ["--size", "64", "--region", "1,2,3"]),
]


@pytest.mark.parametrize("view, error, words", VIEWS_REFUSED)
def test_views_refused_with_the_command_lines_words(module, tmp_path, view, error, words):
    with pytest.raises(error) as raised:
        module.texture().render(**view)
    assert str(raised.value) == tool_error("render", *words, "-o", str(tmp_path / "x.exr"))


@pytest.mark.parametrize("view", [{"size": 1.5}, {"scene": 1}, {"aa": 2.0}, {"bounds": 4}, {"slice": [1]},
                                  {"region": (1, 2, 3, 4.5)}, {"threads": "2"}, {"progress": 3}])
def test_views_of_other_types(module, view):
    with pytest.raises(TypeError):
        module.texture().render(**view)


def test_the_stubs_name_what_the_package_has():
    """Editors complete from vexil/__init__.pyi: each class, method and function there exists, and the reverse."""
    import ast
    stub = ast.parse((pathlib.Path(vexil.__file__).parent / "__init__.pyi").read_text())
    stubbed = {node.name: node for node in stub.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    for name in vexil.__all__:
        assert name in stubbed or name == "tool_version", name
    for name, node in stubbed.items():
        if name in ("View", "Record"):  # the dicts' shapes, not classes of the package
            continue
        assert hasattr(vexil, name), name
        if isinstance(node, ast.ClassDef):
            members = {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
            own = set(vars(getattr(vexil, name)))  # defined by the class itself, not inherited
            assert members <= own, (name, members - own)
            public = {m for m in own if not m.startswith("_")}
            assert public <= members, (name, public - members)

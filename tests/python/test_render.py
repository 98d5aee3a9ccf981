"""texture.render() against `vexil render -o FILE.exr`: the same bits for a
table of settings and views, the same record, and the same file bytes when
the pixels are written with that record."""
import numpy as np
import pytest

import vexil
from conftest import assert_same_bits, assert_same_record, run_tool

# (name, Python settings, Python view, the command line's words for both)
CASES = [
    ("defaults", {}, {"size": 64}, ["--size", "64"]),
    (
        "plane, bounds and slice through turbulence",
        {"turbulence": 0.6, "line_width": 0.3},
        {"size": (61, 37), "bounds": (-1.5, -0.75, 2.25, 1.0), "slice": 1.3},
        ["--set", "turbulence=0.6", "--set", "line-width=0.3", "--size", "61x37", "--bounds", "-1.5,-0.75,2.25,1",
         "--slice", "1.3"],
    ),
    (
        "antialiased random options",
        {"random_color": True, "random_fill": (0.15, 0.3, 0.7), "random_scale": "on", "line width": 0.3},
        {"size": (48, 40), "aa": 3},
        ["--set", "random-color=true", "--set", "random fill=0.15,0.3,0.7", "--set", "random-scale=on",
         "--set", "line-width=0.3", "--size", "48x40", "--aa", "3"],
    ),
    (
        "sphere",
        {"Line Width": 0.2, "Line Color": "0.6,0.1,0.1"},
        {"size": 56, "scene": "sphere", "aa": 2, "scale": 3},
        ["--set", "line-width=0.2", "--set", "line color=0.6,0.1,0.1", "--size", "56", "--scene", "sphere",
         "--aa", "2", "--scale", "3"],
    ),
    (
        "a region of a turbulent plane",
        {"turbulence": 0.8, "octaves": 5, "axis": "Y"},
        {"size": 96, "region": (10, 7, 33, 41)},
        ["--set", "turbulence=0.8", "--set", "octaves=5", "--set", "axis=Y", "--size", "96", "--region",
         "10,7,33,41"],
    ),
    (
        "a region of an antialiased sphere beyond one render's size",
        {"turbulence": 0.3},
        {"size": (40000, 30000), "scene": "sphere", "aa": 2, "region": (19980, 14990, 24, 20)},
        ["--set", "turbulence=0.3", "--size", "40000x30000", "--scene", "sphere", "--aa", "2", "--region",
         "19980,14990,24,20"],
    ),
    (
        "noise settings",
        {"turbulence": 1.0, "octaves": 3, "omega": 0.3, "variation": 2.0, "seed": 7, "axis": "Z"},
        {"size": (33, 29), "slice": "0.37", "bounds": "-3,-3,3,3"},
        ["--set", "turbulence=1", "--set", "octaves=3", "--set", "omega=0.3", "--set", "variation=2", "--set",
         "seed=7", "--set", "axis=Z", "--size", "33x29", "--slice", "0.37", "--bounds", "-3,-3,3,3"],
    ),
    (
        "values outside the usual ranges",
        {"invert": 1, "line_width": -0.2, "fill_color": (2.5, -1.0, 0.5), "random_color": True,
         "random_fill": "#ff8000"},
        {"size": 32, "aa": 2},
        ["--set", "invert=1", "--set", "line-width=-0.2", "--set", "fill-color=2.5,-1,0.5", "--set",
         "random-color=yes", "--set", "random-fill=#ff8000", "--size", "32", "--aa", "2"],
    ),
    (
        "a NaN width",
        {"line_width": float("nan"), "axis": "X", "turbulence": 0.2},
        {"size": 24},
        ["--set", "line-width=nan", "--set", "turbulence=0.2", "--size", "24"],
    ),
    (
        "one thread against several",
        {"turbulence": 0.5, "random_scale": True},
        {"size": (50, 20), "threads": 1},
        ["--set", "turbulence=0.5", "--set", "random-scale=on", "--size", "50x20", "--threads", "3"],
    ),
]


@pytest.mark.parametrize("name, settings, view, words", CASES, ids=[case[0] for case in CASES])
def test_render_is_the_command_lines_exr(module, tmp_path, name, settings, view, words):
    texture = module.texture(settings)
    pixels = texture.render(**view)
    region = view.get("region")
    size = view["size"] if isinstance(view["size"], tuple) else None
    if region:
        assert pixels.shape == (region[3], region[2], 3)
    elif size:
        assert pixels.shape == (size[1], size[0], 3)
    assert pixels.flags["C_CONTIGUOUS"] and pixels.dtype == np.float32

    exr = tmp_path / "cli.exr"
    run_tool("render", "--quiet", *words, "-o", str(exr))
    assert_same_bits(pixels, vexil.read(exr))

    # The record the command wrote is the one the texture gives for that view.
    recorded = {key: value for key, value in view.items() if key != "threads"}
    stored = vexil.record(exr)
    assert len(stored["pixels_digest"]) == 16
    assert_same_record(stored, {**texture.record(**recorded), "pixels": "float", "pixels_digest": stored["pixels_digest"]})


@pytest.mark.parametrize("suffix, options, words", [
    (".exr", {}, []),
    (".exr", {"type": "half"}, ["-d", "half"]),
    (".png", {}, []),
    (".png", {"depth": 16, "linear": True}, ["--depth", "16", "--linear"]),
])
@pytest.mark.parametrize("region", [None, (5, 3, 20, 11)])
def test_written_with_its_record_is_the_command_lines_file(module, tmp_path, suffix, options, words, region):
    texture = module.texture(turbulence=0.4, line_width=0.2, random_color=True)
    view = {"size": (40, 24), "aa": 2, "region": region}
    ours, theirs = tmp_path / f"python{suffix}", tmp_path / f"cli{suffix}"
    vexil.write(ours, texture.render(**view), record=texture.record(**view), **options)
    place = ["--region", ",".join(map(str, region))] if region else []
    run_tool("render", "--quiet", "--set", "turbulence=0.4", "--set", "line-width=0.2", "--set", "random-color=on",
             "--size", "40x24", "--aa", "2", *place, *words, "-o", str(theirs))
    assert ours.read_bytes() == theirs.read_bytes()


def test_default_size_and_view(module):
    pixels = module.texture().render()
    assert pixels.shape == (512, 512, 3)
    record = module.texture().record()
    assert record["view"] == {"size": (512, 512), "bounds": (-2.0, -2.0, 2.0, 2.0), "slice": 0.0, "scale": 2.0,
                              "scene": "plane", "aa": 1}


def test_the_array_owns_its_pixels(module):
    texture = module.texture()
    pixels = texture.render(16)
    again = pixels.copy()
    pixels[:] = 7.0  # writable, and the texture's next render is its own
    del pixels
    assert_same_bits(texture.render(16), again)

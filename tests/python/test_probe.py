"""texture.probe() against `vexil probe X Y Z`: the colour the command prints
at each position, for positions on and between lines, negative, huge and not
finite, with and without turbulence."""
import numpy as np
import pytest

from conftest import run_tool

POINTS = np.array([
    [0.0, 0.0, 0.0], [0.3, 2.1, 0.0], [0.049, 0.5, 0.5], [0.051, 0.5, 0.5], [-1.95, -3.2, 7.5],
    [2.5, -0.5, 1e-7], [123456.7, -0.25, 3.0], [1e30, 1e-30, -1e30], [-0.0, -0.0, -0.0],
    [np.inf, 0.0, 0.0], [0.0, -np.inf, 0.0], [np.nan, 1.0, 2.0], [0.7, np.nan, np.inf],
    [16777216.0, 0.5, 0.5], [0.1, 0.2, 0.3],
], dtype=np.float32)

SETTINGS = [
    {},
    {"axis": "Y", "line_width": 0.25},
    {"turbulence": 0.6, "random_color": True, "random_fill": (0.2, 0.4, 0.8), "invert": True},
    {"turbulence": 0.9, "octaves": 12, "seed": 3, "random_scale": True, "axis": "Z"},
]


def words_of(settings):
    words = []
    for name, value in settings.items():
        if isinstance(value, bool):
            value = "on" if value else "off"
        elif isinstance(value, tuple):
            value = ",".join(repr(float(np.float32(v))) for v in value)
        words += ["--set", f"{name}={value}"]
    return words


def coordinate(value):
    """A text that reads as exactly this float32 (numpy writes the shortest)."""
    return str(np.float32(value))


def printed(text):
    """The three floats vexil probe printed, as float32; each reads back exactly."""
    return np.array([float(word) for word in text.split()], dtype=np.float32)


@pytest.mark.parametrize("settings", SETTINGS, ids=lambda s: ",".join(s) or "defaults")
def test_probe_is_the_command_lines(module, settings):
    colours = module.texture(settings).probe(POINTS)
    assert colours.shape == POINTS.shape and colours.dtype == np.float32
    for point, colour in zip(POINTS, colours):
        done = run_tool("probe", *map(coordinate, point), *words_of(settings))
        want = printed(done.stdout)
        assert np.array_equal(np.isnan(colour), np.isnan(want)), (point, colour, want)
        finite = ~np.isnan(want)
        assert np.array_equal(colour[finite].view(np.uint32), want[finite].view(np.uint32)), (point, colour, want)


def test_probe_shapes_and_conversions(module):
    texture = module.texture(axis="Y", line_width=0.25)
    one = texture.probe([0.3, 2.1, 0.0])
    assert one.shape == (3,) and one.dtype == np.float32
    assert np.array_equal(one, texture.probe(np.array([[0.3, 2.1, 0.0]]))[0])
    # float64 positions are rounded to float32 first, as numpy rounds.
    wide = np.array([[0.1, 0.2, 0.3], [1.0000001, 2.0, 3.0]], dtype=np.float64)
    assert np.array_equal(texture.probe(wide), texture.probe(wide.astype(np.float32)))
    assert texture.probe(np.zeros((0, 3))).shape == (0, 3)
    # Many points, split among the threads, each the colour of its own position.
    many = np.random.default_rng(5).uniform(-20, 20, size=(50000, 3)).astype(np.float32)
    together = texture.probe(many)
    assert np.array_equal(together, texture.probe(many, threads=1))
    assert np.array_equal(together[12345], texture.probe(many[12345]))


@pytest.mark.parametrize("points, error", [
    ([1.0, 2.0], ValueError),
    (np.zeros((4, 2)), ValueError),
    (np.zeros((2, 3, 3)), ValueError),
    ([[object(), 1.0, 2.0]], TypeError),
    ("a b c", TypeError),
])
def test_probe_refuses_what_is_not_positions(module, points, error):
    with pytest.raises(error, match="points must be"):
        module.texture().probe(points)

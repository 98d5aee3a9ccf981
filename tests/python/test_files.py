"""vexil.write, vexil.read and vexil.record through the tool's image layer:
the record's round trip through a file and back into a render (by Python and
by `vexil render --like`), what each encoding stores, and files that are
refused or cannot be read."""
from pathlib import Path

import numpy as np
import pytest

import vexil
from conftest import assert_same_bits, assert_same_record, run_tool, tool_error

VIEW = {"size": (48, 32), "bounds": (-1.0, -2.0, 3.0, 1.0), "aa": 2, "slice": 0.25}


@pytest.fixture
def texture(module):
    return module.texture(turbulence=0.5, line_width=0.2, random_color=True, random_fill=(0.9, 0.2, 0.1), axis="Y")


@pytest.mark.parametrize("name", ["plain.exr", "plain.png"])
def test_record_round_trip(module, texture, tmp_path, name):
    pixels = texture.render(**VIEW)
    record = texture.record(**VIEW)
    path = tmp_path / name
    vexil.write(path, pixels, record=record)
    stored = vexil.record(path)
    assert record["pixels_digest"] == "" and len(stored["pixels_digest"]) == 16
    assert_same_record(stored, {**record, "pixels": "float" if name.endswith(".exr") else "8-bit sRGB",
                                "pixels_digest": stored["pixels_digest"]})

    # The record makes the same texture and renders the same pixels again,
    # here and on the command line (which checks the digest too).
    again = module.texture(stored["parameters"])
    assert repr(again.settings()) == repr(texture.settings())
    exr = tmp_path / "again.exr"
    run_tool("render", "--quiet", "--like", str(path), "-o", str(exr))
    assert_same_bits(vexil.read(exr), pixels)
    assert_same_bits(again.render_like(path), pixels)
    assert_same_bits(again.render(**stored["view"]), pixels)
    info = run_tool("info", str(path)).stdout
    assert "Turbulence=0.5" in info and "does not match" not in info


def test_a_window_round_trip(texture, tmp_path):
    view = {**VIEW, "size": (4000, 3000), "region": (1990, 1490, 24, 16)}
    pixels = texture.render(**view)
    path = tmp_path / "tile.exr"
    vexil.write(path, pixels, record=texture.record(**view))
    stored = vexil.record(path)
    assert stored["window"] == (1990, 1490, 24, 16) and stored["view"]["size"] == (4000, 3000)
    assert_same_bits(texture.render_like(path), pixels)
    # A view argument replaces the recorded one; the window stays unless replaced.
    assert_same_bits(texture.render_like(path, aa=1), texture.render(**{**view, "aa": 1}))
    assert_same_bits(texture.render_like(path, region=(0, 0, 8, 8)), texture.render(**{**view, "region": (0, 0, 8, 8)}))
    assert "1990,1490,24,16 of 4000x3000" in run_tool("info", str(path)).stdout


def test_encodings(texture, tmp_path):
    pixels = texture.render(**VIEW) * np.float32(1.5) - np.float32(0.1)  # beyond [0, 1] both ways
    exr, half = tmp_path / "f.exr", tmp_path / "h.exr"
    vexil.write(exr, pixels)
    assert_same_bits(vexil.read(exr), pixels)
    vexil.write(half, pixels, type="half")
    # Imath's half rounds to nearest even, as numpy's float16 does.
    assert_same_bits(vexil.read(half), pixels.astype(np.float16).astype(np.float32))
    for depth in (8, 16):
        for linear in (False, True):
            png = tmp_path / f"{depth}-{linear}.png"
            vexil.write(png, pixels, depth=depth, linear=linear)
            back = vexil.read(png)
            clamped = np.clip(pixels, 0.0, 1.0)
            if linear:  # codes of the clamped values, to nearest
                assert_same_bits(back, (np.round(clamped * (2**depth - 1)) / (2**depth - 1)).astype(np.float32))
            else:  # sRGB codes, read back as the light they stand for: half a code from the value, encoded
                def srgb(v):
                    v = v.astype(np.float64)
                    return np.where(v <= 0.0031308, 12.92 * v, 1.055 * v ** (1 / 2.4) - 0.055)
                assert np.max(np.abs(srgb(back) - srgb(clamped))) <= 0.5 / (2**depth - 1) + 1e-6
    # Other arrays are converted to float32, C-contiguous, first.
    vexil.write(exr, pixels.astype(np.float64)[:, ::-1])
    assert_same_bits(vexil.read(exr), np.ascontiguousarray(pixels[:, ::-1]))


# (arguments beyond the path, exception, the command line's words or None)
REFUSED = [
    ("x.jpg", {}, ValueError, ["render", "--size", "4", "-o", "{dir}/x.jpg"]),
    ("x.png", {"depth": 12}, ValueError, ["render", "--size", "4", "--depth", "12", "-o", "{dir}/x.png"]),
    ("x.exr", {"depth": 16}, ValueError, ["render", "--size", "4", "--depth", "16", "-o", "{dir}/x.exr"]),
    ("x.exr", {"type": "double"}, ValueError, ["render", "--size", "4", "-d", "double", "-o", "{dir}/x.exr"]),
    ("x.png", {"type": "half"}, ValueError, ["render", "--size", "4", "-d", "half", "-o", "{dir}/x.png"]),
    ("missing/x.exr", {}, OSError, ["render", "--size", "4", "-o", "{dir}/missing/x.exr"]),
]


@pytest.mark.parametrize("name, options, error, words", REFUSED)
def test_write_refuses_as_the_command_line_does(tmp_path, name, options, error, words):
    with pytest.raises(error) as raised:
        vexil.write(tmp_path / name, np.zeros((4, 4, 3), np.float32), **options)
    assert str(raised.value) == tool_error(*[w.replace("{dir}", str(tmp_path)) for w in words])
    assert not (tmp_path / name).exists()


def test_write_refuses_pixels_and_records_that_do_not_fit(texture, tmp_path):
    path = tmp_path / "x.exr"
    for pixels in (np.zeros((4, 4)), np.zeros((4, 4, 4)), np.zeros((0, 4, 3)), np.zeros((20000, 1, 3))):
        with pytest.raises(ValueError):
            vexil.write(path, pixels)
    with pytest.raises(TypeError):
        vexil.write(path, [["a"]])
    record = texture.record(size=(8, 4))
    with pytest.raises(ValueError, match="the pixels are 4x8 but the record's size is 8x4"):
        vexil.write(path, np.zeros((8, 4, 3), np.float32), record=record)
    with pytest.raises(ValueError, match="window"):
        vexil.write(path, np.zeros((4, 8, 3), np.float32), record={**record, "window": (6, 0, 4, 4)})
    with pytest.raises(ValueError, match="lacks \"module\""):
        vexil.write(path, np.zeros((4, 8, 3), np.float32), record={k: v for k, v in record.items() if k != "module"})
    with pytest.raises(TypeError):
        vexil.write(path, np.zeros((4, 8, 3), np.float32), record={**record, "parameters": {"Seed": object()}})
    with pytest.raises(TypeError):
        vexil.write(path, np.zeros((4, 8, 3), np.float32), record="a record")
    assert not path.exists()
    # The file at the path stays as it was when a write fails.
    vexil.write(path, np.ones((2, 2, 3), np.float32))
    with pytest.raises(ValueError):
        vexil.write(path, np.zeros((4, 8, 3), np.float32), record=record | {"view": {"size": "0"}})
    assert_same_bits(vexil.read(path), np.ones((2, 2, 3), np.float32))


def test_reading_what_is_not_there(texture, tmp_path):
    with pytest.raises(OSError, match="missing.exr"):
        vexil.read(tmp_path / "missing.exr")
    with pytest.raises(ValueError, match="expected a .png or .exr file"):
        vexil.read(tmp_path / "x.tif")
    garbage = tmp_path / "garbage.png"
    garbage.write_bytes(b"not a picture at all")
    with pytest.raises(OSError):
        vexil.read(garbage)
    bare = tmp_path / "bare.png"
    vexil.write(bare, texture.render(8))
    with pytest.raises(OSError, match="holds no record"):
        vexil.record(bare)
    with pytest.raises(OSError, match="holds no record"):
        texture.render_like(bare)


def test_render_like_refuses_records_it_cannot_render_again(texture, tmp_path):
    record = texture.record(size=8)
    pixels = texture.render(8)
    other = tmp_path / "other.exr"
    vexil.write(other, pixels, record={**record, "module": "Other Texture"})
    with pytest.raises(RuntimeError, match="was made by the module \"Other Texture\" 1.0"):
        texture.render_like(other)
    newer = tmp_path / "newer.exr"
    vexil.write(newer, pixels, record={**record, "unknown": {"vexil:shading": "smooth"}})
    assert vexil.record(newer)["unknown"] == {"vexil:shading": "smooth"}
    with pytest.raises(RuntimeError, match="records vexil:shading, which vexil 1.1 does not know"):
        texture.render_like(newer)
    older = tmp_path / "older.exr"
    vexil.write(older, pixels, record={**record, "tool": "vexil 1.0"})
    with pytest.warns(UserWarning, match="was made by vexil 1.0; this is vexil 1.1"):
        assert_same_bits(texture.render_like(older), pixels)
    # Another cosine than the module's is told, as render --like tells it.
    mine = record["cosine"]
    assert mine in ("portable-cr", "libm")
    other_cosine = tmp_path / "other-cosine.exr"
    vexil.write(other_cosine, pixels, record={**record, "cosine": "libm" if mine == "portable-cr" else "portable-cr"})
    with pytest.warns(UserWarning, match=f"was painted with the .* cosine, .* paints with {mine}: its pixels may"):
        texture.render_like(other_cosine)
    with pytest.raises(ValueError, match="the record's cosine is \"cos\""):
        vexil.write(tmp_path / "x.exr", pixels, record={**record, "cosine": "cos"})
    # A record changed after the pixels were made no longer matches its digest.
    edited = tmp_path / "edited.exr"
    vexil.write(edited, pixels, record=record)
    data = edited.read_bytes()
    assert data.count(b"Seed=118") == 1
    edited.write_bytes(data.replace(b"Seed=118", b"Seed=119"))
    with pytest.raises(RuntimeError, match="does not match itself"):
        texture.render_like(edited)
    assert "does not match" in tool_error("render", "--like", str(edited), "-o", str(tmp_path / "x.exr"))


def test_a_converted_image(module, texture, tmp_path):
    """A record names the tool's colour conversion (render --colorspace) and keeps it through a write, to an
    .exr alone; render_like refuses the image, since the package converts no colours."""
    assert texture.record(size=(8, 8))["colorspace"] == ""
    config = Path(__file__).resolve().parent.parent / "cli" / "ocio" / "config.ocio"
    path = tmp_path / "aces.exr"
    run_tool("render", "--quiet", "--size", "8", "--colorspace", "ACEScg", "--ocio", str(config), "-o", str(path))
    stored = vexil.record(path)
    assert (stored["colorspace"], stored["ocio_config"]) == ("lin_rec709 -> ACEScg", "vexil-tests")
    assert stored["ocio_cache_id"] != ""
    copy = tmp_path / "copy.exr"
    vexil.write(copy, vexil.read(path), record=stored)
    assert_same_record(vexil.record(copy), stored)
    with pytest.raises(ValueError, match="names the colour conversion \"lin_rec709 -> ACEScg\"; write its values to an .exr"):
        vexil.write(tmp_path / "copy.png", vexil.read(path), record=stored)
    with pytest.raises(RuntimeError, match="converted \"lin_rec709 -> ACEScg\" by OpenColorIO"):
        module.texture(stored["parameters"]).render_like(path)

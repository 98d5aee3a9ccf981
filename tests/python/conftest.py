"""What the package's tests share: the module, the vexil command of the same
build (VEXIL_TOOL) run with a deadline, and a comparison of float bits."""
import os
import subprocess

import numpy as np
import pytest

import vexil

TOOL = os.environ.get("VEXIL_TOOL", "")


@pytest.fixture(scope="session")
def module():
    return vexil.Module()


def run_tool(*words, ok=True):
    """The vexil command's CompletedProcess; subprocess kills it by pid if it outlives the deadline."""
    if not TOOL:
        pytest.fail("VEXIL_TOOL names no vexil command")
    done = subprocess.run([TOOL, *words], capture_output=True, text=True, timeout=120)
    if ok and done.returncode != 0:
        pytest.fail(f"vexil {' '.join(words)} failed ({done.returncode}): {done.stderr}")
    return done


def tool_error(*words):
    """The one line that the vexil command prints for a refused command, without "vexil: "."""
    done = run_tool(*words, ok=False)
    assert done.returncode != 0, f"vexil {' '.join(words)} succeeded"
    line = done.stderr.strip()
    assert line.startswith("vexil: "), line
    return line[len("vexil: "):]


def assert_same_bits(got, want):
    """Equal shape, float32 and every bit (NaNs and signed zeros included)."""
    assert got.dtype == np.float32 and want.dtype == np.float32
    assert got.shape == want.shape
    differ = np.flatnonzero(got.view(np.uint32) != want.view(np.uint32))
    assert differ.size == 0, (
        f"{differ.size} of {got.size} values differ; first at flat index {differ[0]}: "
        f"{got.flat[differ[0]]!r} against {want.flat[differ[0]]!r}"
    )


def assert_same_record(got, want):
    """Equal records, a NaN value equal to a NaN: their reprs, entry by entry in one order."""
    assert list(got) == list(want)
    for key in want:
        assert repr(got[key]) == repr(want[key]), key

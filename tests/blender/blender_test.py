#!/usr/bin/env python3
"""Blender renders with the texture: examples/blender/render_scene.py run by
Debian's Blender, headless, with the package of this build.

    blender_test.py BLENDER SCRIPT

The image datablock must hold texture.render's pixels bit for bit, and the
Cycles frame (orthographic, from above, through an emission shader, pixels
sampled at their centres) must match the texture within TOLERANCE and show
the lines across it at the rows the texture puts them in. Exit status 0 when it
does, 1 when it does not, 77 (skipped) when Blender is missing or cannot run
here, which the test then says. Every Blender it starts runs in a process
group of its own that is killed by its id if it outlives its deadline.
"""
import json
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np

import vexil

TOLERANCE = 1e-6  # absolute, on linear values; Cycles' sum of equal samples has given exactly 0 here
SIZE = 64
SAMPLES = 4
SKIP = 77


def run(command, seconds, log):
    """The exit status of command, its output into log; killed with its group past seconds."""
    with open(log, "w") as out:
        try:
            child = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     start_new_session=True)
        except OSError as error:
            out.write(f"{error}\n")
            return None
        try:
            return child.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None
        finally:
            if child.poll() is None:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()


def skip(why):
    print(f"blender_cycles: skipped: {why}")
    sys.exit(SKIP)


def fail(why, log=None):
    print(f"blender_cycles: FAILED: {why}")
    if log and pathlib.Path(log).exists():
        print(pathlib.Path(log).read_text()[-4000:])
    sys.exit(1)


def line_rows(height, bounds, line_width):
    """The rows whose pixel centres lie on a line around an integer y (axis Y), from the top."""
    y = bounds[3] - (np.arange(height) + 0.5) * (bounds[3] - bounds[1]) / height
    return set(np.flatnonzero(np.abs(y - np.round(y)) < line_width / 2).tolist())


def main():
    blender, script = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "blender.log")
        probe = [blender, "-b", "--factory-startup", "--python-expr",
                 "import sys; print('python', *sys.version_info[:2])"]
        status = run(probe, 120, log)
        said = pathlib.Path(log).read_text()
        if status != 0:
            skip(f"{blender} does not start here (status {status}): {said.strip()[-300:]}")
        versions = [line.split()[1:] for line in said.splitlines() if line.startswith("python ")]
        ours = [str(sys.version_info[0]), str(sys.version_info[1])]
        if not versions or versions[0] != ours:
            skip(f"Blender runs Python {'.'.join(versions[0]) if versions else '?'}, the package is built for "
                 f"{'.'.join(ours)}")

        out = os.path.join(work, "out")
        start = time.monotonic()
        status = run([blender, "-b", "--factory-startup", "--python-exit-code", "1", "--python", script, "--",
                      out, "--size", str(SIZE), "--samples", str(SAMPLES)], 180, log)
        seconds = time.monotonic() - start
        if status != 0:
            fail(f"Blender exited with {status} (None: killed after 180 s)", log)

        texture = np.load(os.path.join(out, "texture.npy"))
        datablock = np.load(os.path.join(out, "datablock.npy"))
        frame = vexil.read(os.path.join(out, "frame.exr"))
        # The same texture outside Blender, from the same package.
        made = json.loads(pathlib.Path(out, "settings.json").read_text())
        settings, bounds = made["settings"], made["bounds"]
        here = vexil.Module().texture(settings).render(SIZE, bounds=bounds)
        if texture.dtype != np.float32 or not np.array_equal(texture.view(np.uint32), here.view(np.uint32)):
            fail("texture.render inside Blender differs from the same render outside it")
        if datablock.shape != texture.shape or not np.array_equal(datablock.view(np.uint32), texture.view(np.uint32)):
            fail("the image datablock does not hold texture.render's pixels bit for bit")
        if frame.shape != texture.shape:
            fail(f"the frame is {frame.shape}, the texture {texture.shape}")
        worst = float(np.max(np.abs(frame - texture)))
        if not worst <= TOLERANCE:
            fail(f"the Cycles frame differs from the texture by up to {worst:g} (tolerance {TOLERANCE:g})", log)
        # The lines run across the picture: rows dark from edge to edge, where y is within them.
        dark = set(np.flatnonzero(np.all(frame.max(axis=2) < 0.05, axis=1)).tolist())
        want = line_rows(SIZE, bounds, settings["Line Width"])
        if dark != want:
            fail(f"the frame's dark rows are {sorted(dark)}, the lines' {sorted(want)}")
        print(f"blender_cycles: datablock bit for bit, frame within {worst:g} of the texture "
              f"(tolerance {TOLERANCE:g}), lines at rows {sorted(want)}; Blender ran {seconds:.1f} s")


if __name__ == "__main__":
    main()

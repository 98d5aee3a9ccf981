"""No memory lost over 1000 renders: the resident size after them is that
after a warm-up, within what the allocator keeps in its pools. (It caught
TBB's loss of some 38 KB with every arena destroyed.)"""
import gc

import numpy as np

import vexil

PAGE = 4096
LIMIT = 8 << 20  # bytes; a lost 64x64 image is 48 KiB, 47 MiB over the loop


def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


def cycle(module, k, points, path):
    texture = module.texture(turbulence=0.3, seed=k % 50, line_color=(k % 7 / 7, 0.5, 0.5))
    texture["line width"] = 0.05 + (k % 10) / 40
    twin = texture.copy()
    # Thread counts of their own, all cores, and now and then a render long
    # enough for a waiting thread of its own.
    threads = (None, 1, 3)[k % 3]
    size = 300 if k % 50 == 0 else 64
    pixels = twin.render(size, aa=1 + k % 2, threads=threads, progress=lambda done, total: None)
    colours = texture.probe(points, threads=threads)
    record = texture.record(size, aa=1 + k % 2)
    if k % 10 == 0:
        vexil.write(path, pixels, record=record)
        vexil.read(path)
        vexil.record(path)
    try:
        texture["octaves"] = "many"
    except ValueError:
        pass
    return float(pixels[0, 0, 0]) + float(colours[0, 0])


def test_no_growth_over_a_thousand_renders(module, tmp_path):
    points = np.random.default_rng(2).uniform(-4, 4, size=(256, 3)).astype(np.float32)
    path = tmp_path / "cycle.exr"
    for k in range(200):
        cycle(module, k, points, path)
    gc.collect()
    before = resident()
    for k in range(1000):
        cycle(module, k, points, path)
    gc.collect()
    grown = resident() - before
    assert grown < LIMIT, f"resident size grew by {grown / 2**20:.1f} MiB over 1000 renders"

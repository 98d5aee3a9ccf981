"""Renders and probes with the GIL released: several threads rendering
different textures at once, renders of one texture while another thread
changes it, Python running beside a render, the progress callback, and
thread counts that change no pixel."""
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

from conftest import assert_same_bits

SETTINGS = [
    {"turbulence": 0.6},
    {"turbulence": 0.3, "axis": "Y", "random_color": True},
    {"line_width": 0.4, "random_scale": True},
    {"turbulence": 0.9, "octaves": 4, "seed": 9},
    {"invert": True, "line_color": (0.2, 0.5, 0.9)},
    {"turbulence": 0.2, "axis": "Z"},
]
VIEW = {"size": (96, 64), "aa": 2, "slice": 0.4}


def test_threads_render_different_textures_at_once(module):
    textures = [module.texture(s) for s in SETTINGS]
    alone = [t.render(**VIEW) for t in textures]
    points = np.random.default_rng(1).uniform(-5, 5, size=(20000, 3)).astype(np.float32)
    probed = [t.probe(points) for t in textures]
    start = threading.Barrier(len(textures))

    def work(k):
        start.wait()
        return [textures[k].render(**VIEW, threads=1 + k % 3) for _ in range(3)], textures[k].probe(points)

    with ThreadPoolExecutor(len(textures)) as pool:
        results = list(pool.map(work, range(len(textures))))
    for (renders, probe), want, want_probe in zip(results, alone, probed):
        for pixels in renders:
            assert_same_bits(pixels, want)
        assert_same_bits(probe, want_probe)


def test_a_change_waits_for_the_renders_of_that_texture(module):
    texture = module.texture(turbulence=0.5)
    states = [{"line_width": 0.1, "axis": "X"}, {"line_width": 0.35, "axis": "Y"}]
    want = []
    for state in states:
        texture.update(state)
        want.append(texture.render(**VIEW))
    stop = threading.Event()

    def change():
        k = 0
        while not stop.is_set():
            texture.update(states[k % 2])
            k += 1
        return k

    def render(_):
        return texture.render(**VIEW)

    with ThreadPoolExecutor(5) as pool:
        changes = pool.submit(change)
        renders = list(pool.map(render, range(24)))
        stop.set()
        assert changes.result() > 0
    # Each render is of one state or the other, never of a texture half changed.
    for pixels in renders:
        assert any(np.array_equal(pixels.view(np.uint32), w.view(np.uint32)) for w in want)


def test_python_runs_while_a_render_runs(module):
    """With the switch interval long, a thread holding the GIL keeps it: the
    main thread runs during the render only if the render let the GIL go."""
    texture = module.texture(turbulence=0.8, octaves=12)
    calls, first = [], threading.Event()

    def progress(done, total):
        calls.append(done)
        first.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        worker = threading.Thread(target=texture.render, kwargs={"size": 512, "aa": 4, "progress": progress})
        worker.start()
        assert first.wait(timeout=60)
        seen = len(calls)  # on the main thread, while the render goes on
        worker.join(timeout=300)
        assert not worker.is_alive()
    finally:
        sys.setswitchinterval(interval)
    assert seen < len(calls), f"the main thread ran only after the render ({seen} of {len(calls)} calls)"


def test_progress_is_reported_on_the_calling_thread(module):
    texture = module.texture(turbulence=0.7, octaves=10)
    seen = []
    pixels = texture.render((300, 200), aa=3, progress=lambda done, total: seen.append(
        (done, total, threading.get_ident())))
    assert seen[-1][:2] == (200, 200)
    assert all(total == 200 and ident == threading.get_ident() for _, total, ident in seen)
    assert [done for done, _, _ in seen] == sorted(done for done, _, _ in seen)
    assert_same_bits(pixels, texture.render((300, 200), aa=3))


def test_a_progress_callback_that_raises_stops_the_render(module):
    texture = module.texture(turbulence=0.8, octaves=12)
    calls = []

    def progress(done, total):
        calls.append(done)
        raise LookupError("enough")

    with pytest.raises(LookupError, match="enough"):
        texture.render(1024, aa=8, progress=progress)
    assert len(calls) == 1 and calls[0] < 1024


def test_a_texture_cannot_change_from_its_own_render(module):
    texture = module.texture(turbulence=0.8, octaves=12)
    reads = []

    def progress(done, total):
        reads.append(texture["turbulence"])  # reading is fine
        texture["turbulence"] = 0.1

    with pytest.raises(RuntimeError, match="rendering on this thread"):
        texture.render(1024, aa=8, progress=progress)
    assert reads and texture["turbulence"] == np.float32(0.8)
    other = module.texture()
    texture.render(64, progress=lambda done, total: other.set("line width", 0.3))
    assert other["line width"] == np.float32(0.3)


@pytest.mark.parametrize("threads", [1, 2, 7, 64])
def test_thread_counts_change_no_pixel(module, threads):
    texture = module.texture(turbulence=0.6, random_color=True)
    assert_same_bits(texture.render((70, 45), aa=2, threads=threads), texture.render((70, 45), aa=2))

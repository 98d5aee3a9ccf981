"""Ctrl-C stops a render: a Python process that renders a long image is sent
SIGINT once the render has begun, and its render raises KeyboardInterrupt
soon, before the image is done; the process goes on to render again."""
import os
import select
import signal
import subprocess
import sys
import textwrap
import time

CHILD = textwrap.dedent("""
    import sys
    import vexil

    texture = vexil.Module().texture(turbulence=0.9, octaves=16)
    seen = []

    def progress(done, total):
        seen.append(done)
        if len(seen) == 1:
            print("started", flush=True)

    # The interrupt may land in the render or in the callback's own Python
    # code: either stops the render.
    try:
        texture.render(4096, aa=16, progress=progress)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted after", seen[-1] if seen else 0, "of 4096 rows", flush=True)
        print("again", texture.render(8).shape, flush=True)
        sys.exit(3)
""")


def line_within(stream, seconds):
    ready, _, _ = select.select([stream], [], [], seconds)
    return stream.readline() if ready else ""


def test_ctrl_c_stops_a_render():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=os.environ)
    try:
        assert line_within(child.stdout, 60).strip() == "started"
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
        waited = time.monotonic() - sent
        assert child.returncode == 3, (child.returncode, out, err)
        said = out.splitlines()
        assert said[0].startswith("interrupted after") and int(said[0].split()[2]) < 4096, said
        assert said[1] == "again (8, 8, 3)", said
        print(f"stopped {waited:.2f} s after SIGINT")
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()

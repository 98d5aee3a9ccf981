#!/usr/bin/env python3
"""Pixels per second of the real tool, end to end: `vexil render` of a 2048^2
image with the defaults and of a 4096^2 image with turbulence (0.5, 8
octaves), each written as PNG and as OpenEXR, on one thread and on all cores;
of an 8192^2 image with the defaults as PNG and as OpenEXR on all cores (where
the encoder's share shows); and of a 1024^2 image with turbulence of one
octave (0.6) as PNG on one thread.
Every figure is the whole process (loading the module, rendering, encoding,
writing) timed from outside over several runs after a warm-up; the table
gives the median with the range.

    python3 bench/tool_bench.py [build/bin/vexil] [--runs N] [--only SUBSTRING]
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

# label, side, settings, outputs, thread counts (0: all cores)
CASES = [('2048^2 defaults', 2048, [], ('png', 'exr'), (1, 0)),
         ('4096^2 turbulence 0.5, 8 octaves', 4096, ['--set', 'turbulence=0.5'], ('png', 'exr'), (1, 0)),
         ('8192^2 defaults', 8192, [], ('png', 'exr'), (0,)),
         ('1024^2 turbulence 0.6, 1 octave', 1024, ['--set', 'turbulence=0.6', '--set', 'octaves=1'], ('png',), (1,))]


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description='Pixels per second of the real tool, end to end.')
    parser.add_argument('tool', nargs='?', default='build/bin/vexil')
    parser.add_argument('--runs', type=int, default=3, help='timed runs of each case after one warm-up')
    parser.add_argument('--only', default='', help='only the cases whose name holds this text')
    options = parser.parse_args()
    if options.runs < 1:
        parser.error('--runs must be at least 1')
    tool, runs, only = options.tool, options.runs, options.only
    print(f'{runs} runs after one warm-up, {os.cpu_count()} cores; Mpixel/s, median [min-max]\n')
    print('| render | output | threads | seconds | Mpixel/s |')
    print('|---|---|---:|---:|---:|')
    with tempfile.TemporaryDirectory() as folder:
        for label, size, settings, outputs, thread_counts in CASES:
            for extension in outputs:
                for threads in thread_counts:
                    name = f'{label} {extension} {threads}'
                    if only not in name:
                        continue
                    command = [tool, 'render', '--quiet', '--size', str(size), '--threads', str(threads),
                               '-o', os.path.join(folder, 'bench.' + extension)] + settings
                    timed(command)
                    seconds = [timed(command) for _ in range(runs)]
                    rates = [size * size / s / 1e6 for s in seconds]
                    shown = 'all' if threads == 0 else str(threads)
                    print(f'| {label} | {extension.upper()} | {shown} | {statistics.median(seconds):.2f} | '
                          f'{statistics.median(rates):.1f} [{min(rates):.1f}-{max(rates):.1f}] |', flush=True)


if __name__ == '__main__':
    main()

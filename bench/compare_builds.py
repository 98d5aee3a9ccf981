#!/usr/bin/env python3
"""Times the same benchmarks in two builds, runs of the two alternating so
that the machine's load falls on both alike, and prints each benchmark's
median CPU time in both with the range over the repetitions, the ratio of
the medians, and the median of the rounds' own ratios (each round's two runs
are minutes apart at most, so a load that comes and goes weighs on that one
least).

    python3 bench/compare_builds.py BEFORE/bin/vexil_bench AFTER/bin/vexil_bench
        [--rounds N] [--filter REGEX]

Each round runs both binaries once (the first one first in even rounds, the
second in odd ones), three repetitions each in random order. The filter
defaults to the portable module's turbulence.
"""
import json
import statistics
import subprocess
import sys


def run(binary, benchmark_filter):
    flags = ['--benchmark_format=json', '--benchmark_repetitions=3', '--benchmark_enable_random_interleaving=true',
             '--benchmark_min_time=0.2', '--benchmark_min_warmup_time=0.3', f'--benchmark_filter={benchmark_filter}']
    report = json.loads(subprocess.run([binary] + flags, check=True, capture_output=True, text=True).stdout)
    return [(b['run_name'], b['cpu_time']) for b in report['benchmarks'] if b.get('run_type') == 'iteration']


def main():
    args = sys.argv[1:]
    rounds, benchmark_filter = 6, 'AskColorPortable/turbulence'
    if '--rounds' in args:
        i = args.index('--rounds')
        rounds = int(args[i + 1])
        del args[i:i + 2]
    if '--filter' in args:
        i = args.index('--filter')
        benchmark_filter = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
        return 2
    samples = {binary: {} for binary in args}
    paired = {}
    for r in range(rounds):
        this_round = {}
        for binary in args if r % 2 == 0 else args[::-1]:
            for name, ns in run(binary, benchmark_filter):
                samples[binary].setdefault(name, []).append(ns)
                this_round.setdefault((binary, name), []).append(ns)
        for name in samples[args[0]]:
            if (args[1], name) in this_round and (args[0], name) in this_round:
                paired.setdefault(name, []).append(statistics.median(this_round[(args[1], name)]) /
                                                   statistics.median(this_round[(args[0], name)]))
    before, after = (samples[b] for b in args)
    cell = lambda v: f'{statistics.median(v):.1f} [{min(v):.1f}-{max(v):.1f}]'
    print(f'{rounds} rounds of 3 repetitions each; ns per request, median [min-max]\n')
    print('| benchmark | before ns | after ns | after / before | rounds\' after / before |')
    print('|---|---|---|---|---|')
    def order(name):  # by benchmark, then by its argument
        stem, _, last = name.rpartition('/')
        return (stem, int(last)) if last.isdigit() else (name, 0)

    for name in sorted(before, key=order):
        if name in after:
            ratio = statistics.median(after[name]) / statistics.median(before[name])
            rounds_ratio = statistics.median(paired[name])
            print(f'| {name} | {cell(before[name])} | {cell(after[name])} | {ratio:.3f} | {rounds_ratio:.3f} |')
    return 0


if __name__ == '__main__':
    sys.exit(main())

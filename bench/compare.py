#!/usr/bin/env python3
"""Runs the benchmarks, repetitions interleaved in random order, and prints
each colour request beside its floors, libnoise, stb_perlin and the module
with either cosine (the floors are those of the C library's; "chained" is
the same cosines waiting on each other as turbulence's links do): the median
over the repetitions with their range (min-max), and the ratios of the
medians. Then the headline turbulence, the module with either cosine against
libnoise, stb_perlin and the chained floor of its own cosine, in shuffled order
and in the order vexil render asks for a plane image's colours (raster), and
what the raster order makes of each.

    python3 bench/compare.py [build/bin/vexil_bench] [--repetitions N] [extra benchmark flags...]

Times are CPU time per request: on a shared machine a preempted run's wall
time counts another process's work, its CPU time does not.
"""
import json
import os
import statistics
import subprocess
import sys


def run(binary, repetitions, extra):
    flags = ['--benchmark_format=json', f'--benchmark_repetitions={repetitions}',
             '--benchmark_enable_random_interleaving=true', '--benchmark_min_time=0.2',
             '--benchmark_min_warmup_time=0.3'] + extra
    report = json.loads(subprocess.run([binary] + flags, check=True, capture_output=True, text=True).stdout)
    samples = {}
    for b in report['benchmarks']:
        if b.get('run_type') == 'iteration':
            samples.setdefault(b['run_name'], []).append(b['cpu_time'])
    return report['context'], samples


def cell(values):
    """median [min-max] of one benchmark's repetitions."""
    if not values:
        return ''
    return f'{statistics.median(values):.1f} [{min(values):.1f}-{max(values):.1f}]'


def ratio(a, b):
    return f'{statistics.median(a) / statistics.median(b):.2f}' if a and b else ''


def table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: '| ' + ' | '.join(str(v).ljust(w) for v, w in zip(r, widths)) + ' |'
    print(line(header))
    print('|' + '|'.join('-' * (w + 2) for w in widths) + '|')
    for r in rows:
        print(line(r))


def main():
    args = sys.argv[1:]
    binary = args.pop(0) if args and not args[0].startswith('-') else 'build/bin/vexil_bench'
    repetitions = 9
    if args[:1] == ['--repetitions']:
        repetitions = int(args[1])
        args = args[2:]
    context, ns = run(binary, repetitions, args)
    get = lambda name: ns.get(name, [])
    print(f'{repetitions} repetitions, interleaved; ns per request, median [min-max]; '
          f'{context.get("num_cpus")} CPUs at {context.get("mhz_per_cpu")} MHz, load {context.get("load_avg")}\n')

    plain = [('defaults', 'AskColor/defaults'), ('random scale', 'AskColor/random_scale'),
             ('random color', 'AskColor/random_color'), ('both random', 'AskColor/both_random')]
    floor = get('FloorVirtualCall')
    table(['colour request', 'ns', 'floor ns', '/ floor'],
          [[label, cell(get(name)), cell(floor), ratio(get(name), floor)] for label, name in plain if get(name)])
    print()

    rows = []
    for octaves in OCTAVES:
        ours = get(f'AskColorLibm/turbulence/{octaves}')
        cosines = get(f'FloorTurbulenceCosines/{octaves}')
        chained = get(f'FloorChainedCosines/{octaves}')
        work = get(f'FloorTurbulence/{octaves}')
        libnoise = get(f'LibnoiseTurbulence/{octaves}')
        stb = get(f'StbTurbulence/{octaves}')
        portable = get(f'AskColorPortable/turbulence/{octaves}')
        if not ours:
            continue
        rows.append([f'{octaves}', cell(ours), cell(cosines), ratio(ours, cosines), cell(chained), ratio(ours, chained),
                     cell(work), ratio(ours, work),
                     cell(libnoise), ratio(ours, libnoise), cell(stb), ratio(ours, stb), cell(portable),
                     ratio(portable, ours)])
    table(['octaves', 'libm cos ns', 'cosines ns', '/ cosines', 'chained ns', '/ chained', 'cosines+lattice ns',
           '/ c+l', 'libnoise ns',
           '/ libnoise', 'stb ns', '/ stb', 'portable cos ns', 'portable / libm'], rows)

    print(f'\nThe build\'s own module: {own_module(binary)}')
    orders = (('', 'shuffled'), ('Raster', 'raster (vexil render\'s order, a 1024^2 plane image row by row)'))
    for order, title in orders:
        print(f'\nTurbulence, {title}:\n')
        headline(get, order)
    print('\nRaster / shuffled:\n')
    rows = []
    for octaves in OCTAVES:
        names = [f'AskColorPortable{{}}/turbulence/{octaves}', f'AskColorLibm{{}}/turbulence/{octaves}',
                 f'LibnoiseTurbulence{{}}/{octaves}', f'StbTurbulence{{}}/{octaves}']
        if get(names[0].format('Raster')):
            rows.append([f'{octaves}'] + [ratio(get(n.format('Raster')), get(n.format(''))) for n in names])
    table(['octaves', 'portable cos', 'libm cos', 'libnoise', 'stb'], rows)


OCTAVES = (1, 4, 8, 16)


def own_module(binary):
    """Which cosine the build's module has: the benchmarks build the other one beside it."""
    folder = os.path.dirname(binary)
    if os.path.exists(os.path.join(folder, 'bench_vexil_texture_libm.so')):
        return 'portable cos (the libm one built beside it)'
    if os.path.exists(os.path.join(folder, 'bench_vexil_texture_portable.so')):
        return 'libm cos, VEXIL_LIBM_COS (the portable one built beside it)'
    return 'unknown'


def headline(get, order):
    """The module with either cosine against libnoise and stb_perlin, in one order ('' or 'Raster')."""
    rows = []
    for octaves in OCTAVES:
        portable = get(f'AskColorPortable{order}/turbulence/{octaves}')
        libm = get(f'AskColorLibm{order}/turbulence/{octaves}')
        libnoise = get(f'LibnoiseTurbulence{order}/{octaves}')
        stb = get(f'StbTurbulence{order}/{octaves}')
        if not (portable or libm):
            continue
        chained = get(f'FloorChainedPortableCosines/{octaves}')
        rows.append([f'{octaves}', cell(portable), ratio(portable, libnoise), ratio(portable, stb),
                     ratio(portable, chained), cell(libm), ratio(libm, libnoise), ratio(libm, stb), cell(libnoise),
                     cell(stb), cell(chained), ratio(chained, stb)])
    table(['octaves', 'portable cos ns', '/ libnoise', '/ stb', '/ chained', 'libm cos ns', '/ libnoise', '/ stb',
           'libnoise ns', 'stb ns', 'portable chained ns', 'chained / stb'], rows)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Compares the real noise and colours with the independent models of
noise_reference.py and pattern_reference.py, bit for bit.

Run with the path of the module_values helper, which answers requests with the
values of the noise code and of the loaded module, and --libm-cos for a
build with VEXIL_LIBM_COS (the models then take the C library's cosine). The cases reach past the
few values that the C++ tests hard-code: lattice points and cell boundaries of
both signs, coordinates beyond the 32-bit range, every octave count up to 12 and a few past 32,
and colours over grids of samples for several configurations."""
import math
import struct
import subprocess
import sys

import noise_reference
from noise_reference import Perlin, f32
from pattern_reference import CONFIGS, DEFAULTS, coefficients, colour, grid


def h(v):
    return float(v).hex()


def noise_cases():
    """(request line, model value or values) pairs."""
    coords = [0.0, -0.0, 0.3, -0.3, 1.0, -1.0, 2.5, -2.5, 0.999999, -0.999999, 7.0 - 2 ** -40, 12.75, -57.125,
              1e3 + 0.1, -4321.5, 2147483647.5, 2147483648.0, -2147483649.0, 3e9, -1e12, 1e300]
    pairs = [(x, y) for x in coords for y in coords[::3]]
    triples = [(x, y, z) for (x, y) in pairs[::2] for z in (0.0, -1.5, 5.25)]
    for seed in (118, 7, -5):
        perlin = Perlin(*coefficients(seed))
        yield 'perlin %d %d %d' % perlin.k, None
        for x, y in pairs:
            yield 'noise2 %s %s' % (h(x), h(y)), perlin.noise2(x, y)
        for x, y, z in triples:
            yield 'noise3 %s %s %s' % (h(x), h(y), h(z)), perlin.noise3(x, y, z)
        for octaves in list(range(-1, 13)) + [31, 32, 33, 40]:  # past a 32-octave table too
            for divisor in (1.5, 2.0, 0.75):
                for frequency in (f32(0.15), 1.0):
                    x, y = 0.7 + octaves, -1.3 - 2 * octaves
                    yield ('fractal2 %s %s %s %s %d' % (h(x), h(y), h(divisor), h(frequency), octaves),
                           perlin.fractal2(x, y, divisor, frequency, octaves))
        for x, y, z in triples[::4]:
            for octaves in (1, 3, 8):
                divisor, frequency = f32(1.5), f32(0.15)
                yield ('vector3 %s %s %s %s %s %d' % (h(x), h(y), h(z), h(divisor), h(frequency), octaves),
                       perlin.vector3(x, y, z, divisor, frequency, octaves))


# The parameters of the module by the model's names: global index and kind.
PARAMETERS = {
    'turbulence': (0, 'float'), 'octaves': (1, 'int'), 'omega': (2, 'float'), 'variation': (3, 'float'),
    'seed': (4, 'int'), 'lineWidth': (5, 'float'), 'line': (6, 'colour'), 'fill': (7, 'colour'),
    'invert': (8, 'bool'), 'randomFill': (9, 'colour'), 'randomScale': (10, 'bool'), 'randomColor': (11, 'bool'),
    'axis': (12, 'text'),
}

# Beyond the configurations whose checksums tests/pattern_test.cpp holds.
MORE_CONFIGS = [
    dict(seed=-5, turbulence=-1.25, octaves=1, omega=2.0, variation=0.5, axis='Y', randomScale=True,
         randomColor=True, invert=True, fill=(0.25, 0.5, 0.75), line=(1.0, 0.0, 0.5), randomFill=(0.9, 0.1, 0.3),
         lineWidth=0.8),
    dict(turbulence=0.5, octaves=12, variation=1.0, seed=300, lineWidth=1.0, randomColor=True),
    dict(turbulence=3.0, octaves=0),
    dict(axis='x', randomColor=True, randomFill=(0.5, 0.25, 0.125)),
    dict(randomScale=True, randomColor=True, lineWidth=0.999, seed=1),
]


def special_points(with_infinities):
    big = [float('nan'), 3.0e9, -2147483904.0, 8388607.5, -0.0, 0.5, -0.5, 255.5, -1e-30]
    if with_infinities:  # the model's cosine (Python's math.cos) refuses them
        big += [float('inf'), float('-inf')]
    for v in big:
        yield (f32(v), 0.25, 0.75)
        yield (0.25, f32(v), -0.75)
        yield (1.5, -2.5, f32(v))


def set_line(name, value):
    index, kind = PARAMETERS[name]
    if kind == 'colour':
        return 'set %d colour %s %s %s' % ((index,) + tuple(h(f32(c)) for c in value))
    if kind == 'float':
        return 'set %d float %s' % (index, h(f32(value)))
    if kind == 'text':
        return 'set %d text %s' % (index, value)
    return 'set %d %s %d' % (index, kind, int(value))


def bits(v):
    return struct.unpack('I', struct.pack('f', v))[0]


def colour_cases():
    for config in CONFIGS + MORE_CONFIGS:
        s = dict(DEFAULTS, **config)
        yield 'texture', None
        for name, value in config.items():
            yield set_line(name, value), None
        points = list(grid()) + list(special_points(f32(s['turbulence']) == 0.0))
        for p in points:
            yield 'colour %s %s %s' % tuple(h(c) for c in p), tuple(bits(c) for c in colour(s, p))


def same(model, got):
    return model == got or (math.isnan(model) and math.isnan(got))


def main():
    helper = sys.argv[1]
    if sys.argv[2:] == ['--libm-cos']:
        noise_reference.use_libm_cosine()
    cases = list(noise_cases()) + list(colour_cases())
    requests = ''.join(line + '\n' for line, _ in cases)
    run = subprocess.run([helper], input=requests, capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        print(run.stderr, end='')
        return 1
    answers = iter(run.stdout.splitlines())
    faults = compared = 0
    for line, model in cases:
        if model is None:
            continue
        words = next(answers).split()
        compared += 1
        if line.startswith('colour'):
            got = tuple(int(w, 16) for w in words)
            ok = got == model
            shown = lambda v: ' '.join('%08x' % w for w in v)
        else:
            got = tuple(float.fromhex(w) for w in words)
            expected = model if isinstance(model, tuple) else (model,)
            ok = len(got) == len(expected) and all(same(m, g) for m, g in zip(expected, got))
            model = expected
            shown = lambda v: ' '.join(float(w).hex() for w in v)
        if not ok:
            faults += 1
            if faults <= 20:
                print(f'{line}\n    module {shown(got)}\n    model  {shown(model)}')
    print(f'{compared} values compared with the models, {faults} differ')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""An independent model of a colour request, used to check the module's colours
bit for bit over grids of samples: run alone it prints one FNV-1a checksum of
the colour bits per configuration (held by tests/pattern_test.cpp);
check_module.py (a ctest) compares its colours with the module's directly."""
import math
import os
import re
import struct

from noise_reference import Perlin, f32, trunc

ROOT = os.path.join(os.path.dirname(__file__), '..', '..')


def load_tables():
    text = open(os.path.join(ROOT, 'noise', 'HashTables.cpp')).read()
    text = re.sub(r'//[^\n]*', '', text)
    perm_text = text[text.index('hash[512]'):text.index('hashpntf')]
    rows_text = text[text.index('hashpntf[768]'):]
    perm = [int(v) for v in re.findall(r'\b\d+\b', perm_text.split('{', 1)[1])]
    rows = [float(v) for v in re.findall(r'0\.\d+', rows_text.split('{', 1)[1].split('}')[0])]
    assert len(perm) == 512 and len(rows) == 768
    return perm, rows


PERM, ROWS = load_tables()


def hash_row(value):
    r = PERM[value & 255]
    return ROWS[3 * r:3 * r + 3]


def coefficients(seed):
    d = hash_row(seed)
    return (trunc(9000.0 * d[0]) + 1000, trunc(999000.0 * d[1]) + 100000,
            (trunc(1000000000.0 * d[2]) + 1000000000) & 0xFFFFFFFF)


def round_half_up(v):
    if v != v or math.isinf(v):
        return v
    f = float(math.floor(v))
    d = f32(v - f)
    return f if d < 0.5 else float(math.ceil(v))


DEFAULTS = dict(turbulence=0.0, octaves=8, omega=0.15, variation=1.5, seed=118, lineWidth=0.1,
                randomScale=False, randomColor=False, fill=(1.0, 1.0, 1.0), line=(0.0, 0.0, 0.0),
                randomFill=(0.0, 0.0, 0.0), axis='X', invert=False)


def colour(s, p):
    perlin = Perlin(*coefficients(s['seed']))
    t = f32(s['turbulence'])
    q = p
    if t != 0.0:
        out = perlin.vector3(p[0], p[1], p[2], f32(s['variation']), f32(s['omega']), s['octaves'])
        q = tuple(f32(c + f32(t * o)) for c, o in zip(p, out))
    on_line, weight = False, 1.0
    if s['axis'] in ('X', 'Y', 'Z'):
        c = q['XYZ'.index(s['axis'])]
        k = round_half_up(c)
        dist = abs(f32(c - k))
        half = f32(0.5 * f32(s['lineWidth']))
        if s['randomScale']:
            half = f32(f32(hash_row(trunc(k))[0]) * half)
        on_line = half > dist
        weight = f32(hash_row(trunc(round_half_up(f32(c + 0.5))) + 47)[0])
    fill, line, rf = [tuple(f32(v) for v in s[n]) for n in ('fill', 'line', 'randomFill')]
    if on_line:
        return fill if s['invert'] else line
    base = line if s['invert'] else fill
    if not s['randomColor']:
        return base
    tt = 0.0 if weight < 0 else min(1.0, weight)
    ss = f32(1.0 - tt)
    return tuple(f32(f32(tt * b) + f32(ss * r)) for b, r in zip(base, rf))


# The configurations and the grid of tests/pattern_test.cpp.
CONFIGS = [
    {},
    dict(randomScale=True, randomColor=True, randomFill=(0.2, 0.4, 1.0), lineWidth=0.6),
    dict(turbulence=0.7, octaves=4, invert=True, axis='Y', randomColor=True),
    dict(turbulence=2.5, octaves=8, omega=0.6, variation=2.0, seed=7, axis='Z', randomScale=True, lineWidth=0.3),
]


def grid():
    for j in range(24):
        for i in range(24):
            yield (f32(-6.0 + 0.5 * i + 0.013 * j), f32(6.0 - 0.5 * j), f32(0.37 + 0.1 * i))


def fnv1a(words):
    h = 0xCBF29CE484222325
    for w in words:
        for k in range(4):
            h ^= (w >> (8 * k)) & 0xFF
            h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


if __name__ == '__main__':
    for config in CONFIGS:
        s = dict(DEFAULTS, **config)
        words = []
        for p in grid():
            for ch in colour(s, p):
                words.append(struct.unpack('I', struct.pack('f', ch))[0])
        print(f'0x{fnv1a(words):016X}')

#!/usr/bin/env python3
"""An independent model of the noise arithmetic, used to derive the expected
values in tests/noise_test.cpp and, through check_module.py (a ctest), compared
with the real noise over many more points. Python floats are doubles; the
cosine is the model of the noise's own (use_libm_cosine() puts math.cos, the
C library's, in its place for VEXIL_LIBM_COS builds); single precision is
modelled with struct."""
import math
import struct

import portable_cosine

MASK = 0xFFFFFFFF
cosine = portable_cosine.portable_cos


def use_libm_cosine():
    global cosine
    cosine = math.cos


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def trunc(c):
    if c != c or abs(c) >= 2.0 ** 31:
        return -2 ** 31
    return int(c)


class Perlin:
    def __init__(self, k0, k1, k2):
        self.k = (k0, k1, k2)

    def lattice(self, n):
        k0, k1, k2 = self.k
        n &= MASK
        m = (n ^ (n << 13)) & MASK
        t = ((m * ((m * m * k0 + k1) & MASK) + k2) & MASK) & 0x7FFFFFFF
        return t * -2.0 ** -30 + 1.0

    @staticmethod
    def cell(c):
        i = trunc(c)
        n = i - 1 if c < 0 else i + 1
        w = (1.0 - cosine((c - i) * 3.141596)) * 0.5
        return i, n, w

    def noise2(self, x, y):
        ix, nx, wx = self.cell(x)
        iy, ny, wy = self.cell(y)
        V = lambda a, b: self.lattice(a + 57 * b)
        top = V(ix, iy) * (1 - wx) + V(nx, iy) * wx
        bottom = V(ix, ny) * (1 - wx) + V(nx, ny) * wx
        return top * (1 - wy) + bottom * wy

    def noise3(self, x, y, z):
        ix, nx, wx = self.cell(x)
        iy, ny, wy = self.cell(y)
        iz, nz, wz = self.cell(z)
        V = lambda a, b, c: self.lattice(a + 57 * b + 31 * c)
        A = V(ix, iy, iz) * (1 - wx) + V(nx, iy, iz) * wx
        B = V(ix, ny, iz) * (1 - wx) + V(nx, ny, iz) * wx
        P = A * (1 - wy) + B * wy
        C = V(ix, iy, nz) * (1 - wx) + V(nx, iy, nz) * wx
        D = V(ix, ny, nz) * (1 - wx) + V(nx, ny, nz) * wx
        Q = C * (1 - wy) + D * wy
        return P * (1 - wz) + Q * wz

    def fractal2(self, x, y, divisor, frequency, octaves):
        amplitude, total, f = 1.0, 0.0, frequency
        for _ in range(octaves):
            total = self.noise2(f * x, f * y) * amplitude + total
            f = f + f
            amplitude = amplitude / divisor
        return total

    def vector3(self, x, y, z, divisor, frequency, octaves):
        s = f32(self.noise3(x, y, z))
        r1 = f32(self.fractal2(x, y + s, divisor, frequency, octaves))
        r2 = f32(self.fractal2(y, z + r1, divisor, frequency, octaves))
        r3 = f32(self.fractal2(z, x + r2, divisor, frequency, octaves))
        return r3, r1, r2


def turbulent(p, turbulence, octaves, omega, variation, perlin):
    out = perlin.vector3(p[0], p[1], p[2], f32(variation), f32(omega), octaves)
    t = f32(turbulence)
    return tuple(f32(c + f32(t * o)) for c, o in zip(p, out))


if __name__ == '__main__':
    P = Perlin(5866, 248950, 1423152000)
    show = lambda name, v: print(f'{name:40s} {v!r:>24} {float(v).hex()}')
    show('noise2(3, 2)', P.noise2(3.0, 2.0))
    show('noise3(1, 2, 3)', P.noise3(1.0, 2.0, 3.0))
    show('noise2(0.3, 0)', P.noise2(0.3, 0.0))
    show('noise2(-0.3, 0)', P.noise2(-0.3, 0.0))
    show('fractal2(0.7,-1.3,1.5,0.15,1)', P.fractal2(0.7, -1.3, 1.5, f32(0.15), 1))
    show('fractal2(0.7,-1.3,1.5,0.15,3)', P.fractal2(0.7, -1.3, 1.5, f32(0.15), 3))
    show('fractal2(12.5,7.25,1.5,0.15,8)', P.fractal2(12.5, 7.25, 1.5, f32(0.15), 8))
    for v in P.vector3(0.3, -2.2, 5.1, 1.5, f32(0.15), 8):
        show('vector3(0.3,-2.2,5.1) default', v)
    p = (f32(0.3), f32(-2.2), f32(5.1))
    for v in turbulent(p, 0.5, 8, 0.15, 1.5, P):
        show('turbulent((0.3,-2.2,5.1), t=0.5)', f32(v))

#!/usr/bin/env python3
"""Derives the error bound of the portable cosine's fast path
(noise/PortableCosine.cpp: reduce, fastCosine, decide) and checks the
constants the code takes it from.

The code bounds |hi + lo - cos a| by (k1 |C| + k2 |y0|) (z + floor), C the
cosine of the argument's point, y0 its distance from the point and z = y0^2
rounded, so that an argument near its point, with a small error, has a small
bound. For every point N of noise/CosineTables.cpp this script takes the
arguments a in [0, 3.5) that the code sends to N; bounds every rounding of
the fast path, every term its series leave out, the table's own error and
the roundings of the test's sums, as a polynomial in |y0| with nonnegative
rational coefficients; and finds the least k1 and k2 for which the code's
bound covers that polynomial over the whole cell. It also checks what the
code takes as exact: the products and differences of the reduction, the
Fast2Sums' conditions and the 26-bit sines.

Each rounding to nearest of a value v errs by at most u |v|, u = 2^-53, if no
result underflows (only N = 0 with a below 2^-500 can; an absolute 2^-1000
covers it); clearing the last 27 bits of y0 leaves |yl| < 2^-25 |y0|
and |yh| <= |y0|. The cell of N holds
the a with round(RN(a K)) = N, K = kPointsPerRadian.

The huge arguments' path (|x| >= 3.5, finite) evaluates the same series at
the same points after its own reduction (noise/HugeReduction.cpp), whose
error the script takes as that file derives it; its bound has the same form
with constants of its own and an absolute term for the cosine's zeros, near
which a huge double's distance from its point has no floor.

Usage: cosine_error_bound.py [noise/PortableCosine.cpp]
prints the least constants and the points that need them; given the source,
reads kBoundFloor from it and exits 1 unless its kBoundOfCosine,
kBoundOfAngle and the huge path's kHugeBound* are at least those."""
import math
import os
import re
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_cosine_tables as tables  # noqa: E402

U = F(1, 2 ** 53)
SPLIT_TAIL = F(1, 2 ** 25)  # |yl| / |y0|: y0's last 27 bits
UNDERFLOW = F(1, 2 ** 1000)
PI_LOW = F(tables.PI - 16, tables.ONE)  # Machin's sum is good to far better than 16 units
PI_HIGH = F(tables.PI + 16, tables.ONE)
K = F(float.fromhex('0x1.45f306dc9c883p+6'))  # kPointsPerRadian
IN_RANGE = F(7, 2)
SERIES_SLACK = F(1, 2 ** 380)  # of the generator's sine and cosine


def ulp_of(v):
    """The spacing of the doubles at |v| > 0 (normal range)."""
    m, e = math.frexp(float(abs(v)))
    spacing = F(2) ** (e - 53)
    while spacing * 2 ** 52 > abs(v):
        spacing /= 2
    while spacing * 2 ** 53 <= abs(v):
        spacing *= 2
    return spacing


def last_bit(d):
    """The weight of the last nonzero bit of a nonzero double."""
    f = F(d)
    w = F(1)
    while (f / w).denominator != 1:
        w /= 2
    while (f / (w * 2)).denominator == 1:
        w *= 2
    return w


def bits_of(d):
    """Significant bits of a double."""
    if d == 0:
        return 0
    f = abs(F(d))
    w = last_bit(d)
    return (f / w).numerator.bit_length()


def nearest_doubles(v):
    """The doubles just below and just above v > 0."""
    d = float(v)
    below = d if F(d) <= v else math.nextafter(d, 0.0)
    above = math.nextafter(below, math.inf)
    return below, above


class Poly:
    """A polynomial in |y0| with nonnegative rational coefficients: an upper
    bound that holds for every |y0| in a cell."""

    def __init__(self, terms=None):
        self.terms = {k: v for k, v in (terms or {}).items() if v != 0}

    @staticmethod
    def of(v):
        return v if isinstance(v, Poly) else Poly({0: F(v)})

    def __add__(self, other):
        other = Poly.of(other)
        t = dict(self.terms)
        for k, v in other.terms.items():
            t[k] = t.get(k, 0) + v
        return Poly(t)

    __radd__ = __add__

    def __mul__(self, other):
        other = Poly.of(other)
        t = {}
        for i, a in self.terms.items():
            for j, b in other.terms.items():
                t[i + j] = t.get(i + j, 0) + a * b
        return Poly(t)

    __rmul__ = __mul__

    def __truediv__(self, d):
        return self * (F(1) / d)

    def __pow__(self, k):
        r = Poly.of(1)
        for _ in range(k):
            r = r * self
        return r

    def at(self, y):
        return sum((v * y ** k for k, v in self.terms.items()), F(0))

    def part(self, degrees):
        return Poly({k: v for k, v in self.terms.items() if k in degrees})


def fast_reduction(n):
    """|y1| and |y0 + y1 - y| of the fast path's reduction at point n."""
    y = Poly({1: F(1)})
    nh3 = n * abs(F(tables.split_of_step()[2]))
    y1 = U * y + nh3 * (1 + U) ** 2  # |y1|: the Fast2Sum's error and n kStep3
    dy = U * nh3 * (1 + U) + U * y1  # |y0 + y1 - y|: kStep3's product and the sum
    return y1, dy


def error_poly(n, C, S, ST, CL, table_c, table_s, reduction=None):
    """A bound, as a polynomial in |y0|, of |hi + low + t1 - cos a| plus the
    test's own roundings: every rounding of fastCosine within u of its
    value, and every term left out. C = |cosine|, S = |sine| (its 26-bit
    head), ST = |sineTail|, CL = |cosineTail| of point n; reduction, the
    polynomials |y1| and |y0 + y1 - y| (the fast path's by default)."""
    y = Poly({1: F(1)})
    y1, dy = reduction if reduction else fast_reduction(n)
    z0 = y * y
    cb = C + CL + table_c  # at least |cos a_N|
    sb = S + ST + table_s  # at least |sin a_N|, and |s| within u of it
    e = Poly()
    # cos a = cos a_N cos y - sin a_N sin y. Left out: the reduction's error
    # (y0 + y1 for y), y1 beyond the first order, the series' next terms, and
    # the cosine tail times cos(y0 + y1) - 1.
    e += dy * (cb + sb)
    e += cb * (y1 * y ** 3 / 6 + y1 ** 2 / 2 + z0 ** 4 / 40320)
    e += sb * (y1 * z0 / 2 + y1 ** 2 * (y + y1) / 2 + y * z0 ** 4 / 362880)
    e += CL * (y + y1) ** 2 / 2
    # The table's error, and s = sine + sineTail rounded.
    e += table_c + table_s * (y + y1)
    e += U * sb * (y1 + y * z0 / 6 * (1 + U))
    # p2 = sine yl + sineTail y0 (the first product exact, |yl| < 2^-25 |y0|).
    p2 = (S * SPLIT_TAIL + ST) * y * (1 + U) ** 2
    e += U * ST * y + U * p2
    # half = cosine (z/2 + y0 y1): z, y0 y1, the sum and the product.
    hs = (z0 / 2 + y * y1) * (1 + U) ** 2
    half = C * hs * (1 + U)
    e += C * (U * z0 / 2 + U * y * y1 + U * hs) + U * C * hs
    # cosine cosTerms and s sinTerms: seven roundings along any path, the
    # coefficients' own among them; s y1.
    ct = C * z0 ** 2 / 24 * (1 + 7 * U)
    st = sb * (1 + U) * y * z0 / 6 * (1 + 8 * U)
    e += 7 * U * C * z0 ** 2 / 24 + 8 * U * sb * y * z0 / 6
    sy1 = sb * (1 + U) * y1 * (1 + U)
    e += U * sb * (1 + U) * y1
    # The sums of rest, each within u of its value, and low.
    a1 = (CL + p2) * (1 + U)
    a2 = (a1 + sy1) * (1 + U)
    a3 = (ct + st) * (1 + U)
    rest = (a2 + a3) * (1 + U)
    low = (rest + half) * (1 + U)
    e += U * (a1 + a2 + a3 + rest + low)
    # The test: (low -/+ bound) + t1, each sum within u of its value, |t1| <= u |hi|.
    hi = (C + S * y * (1 + SPLIT_TAIL)) * (1 + U)
    e += 2 * U * low + U * U * hi * (1 + U)
    return e + UNDERFLOW


def point_bound(n, point, floor):
    """The least (k1, k2) with which (k1 |cosine| + k2 |y0|) (z + floor)
    bounds the error at point n for every argument of its cell, and the
    faults of the cell's exactness conditions."""
    shh, shl, ch, cl = point
    h1, h2, h3 = (F(v) for v in tables.split_of_step())
    S, ST, C, CL = abs(F(shh)), abs(F(shl)), abs(F(ch)), abs(F(cl))
    # round(RN(a K)) = n puts a K (1 + d), |d| <= u, in [n - 1/2, n + 1/2].
    lo_a = max(F(0), (n - F(1, 2)) / (K * (1 + U)))
    hi_a = min(IN_RANGE, (n + F(1, 2)) / (K * (1 - U)))
    a_n = n * (h1 + h2 + h3)
    Y = max(abs(lo_a - a_n), abs(hi_a - a_n))
    Y0 = Y * (1 + U) * (1 + U)  # |y0| within u of |y + dy|, dy far below u |y|
    faults = []
    if bits_of(shh) > 26:
        faults.append('the sine has more than 26 bits')

    # r = a - n kStep1 exact; (r - y0) - w exact (Fast2Sum: r a multiple of w's last place).
    if n > 0:
        nh1, w = n * h1, n * h2
        if bits_of(float(nh1)) + 0 > 53 or F(float(nh1)) != nh1 or F(float(w)) != w:
            faults.append('n kStep1 or n kStep2 rounds')
        sterbenz = lo_a >= nh1 / 2 and hi_a <= 2 * nh1
        grid = min(ulp_of(lo_a), last_bit(float(nh1)))
        if not sterbenz and max(abs(lo_a - nh1), abs(hi_a - nh1)) >= grid * 2 ** 53:
            faults.append('a - n kStep1 may round')
        if grid < ulp_of(w):
            faults.append('a - n kStep1 is not a multiple of the last place of n kStep2')
    if C != 0 and C < S * Y0 * (1 + SPLIT_TAIL):
        faults.append('|cosine| < |sine yh|: Fast2Sum(cosine, -p1) may err')

    a_exact = tables.fixed(a_n)
    sine, cosine = (F(v, tables.POINT_ONE) for v in tables.sin_cos(a_exact))
    table_c = abs(cosine - (F(ch) + F(cl))) + SERIES_SLACK
    table_s = abs(sine - (F(shh) + F(shl))) + SERIES_SLACK
    e = error_poly(n, C, S, ST, CL, table_c, table_s)
    even = e.part({2, 4, 6, 8, 10, 12})
    odd = e.part({3, 5, 7, 9, 11, 13})
    low = e.part({0, 1})
    assert set(e.terms) <= set(range(14)), e.terms.keys()
    # z + floor as computed >= (y0^2 + floor) (1 - u)^2; the bound's other
    # roundings (1 - u)^3, the test's 2u of it: (1 + 9u) covers them all.
    k2 = odd.at(Y0) / Y0 ** 3
    if C != 0:
        k1 = max(even.at(Y0) / (Y0 * Y0 * C), low.at(Y0) / (floor * C))
    else:
        # cos a_N ~ 0 at N = 128: the least |y0| is that of the doubles next to pi/2.
        below, above = nearest_doubles(PI_LOW / 2)
        y_min = min(abs(F(below) - a_n), abs(F(above) - a_n)) * (1 - U) ** 2
        assert F(below) < PI_LOW / 2 and F(above) > PI_HIGH / 2
        k1 = F(0)
        k2 = max(k2, (low.at(y_min) / y_min + even.at(Y0) / Y0) / floor)
    return (k1 * (1 + 9 * U), k2 * (1 + 9 * U)), faults


# The huge arguments' path (noise/HugeReduction.cpp): |y1| <= u |y0| and
# |y0 + y1 - y| <= 2^-104 |y| + 2^-139, taken here as 2^-104 |y0| (1 + 2^-100)
# + 2^-139; |y0| up to pi/512 (1 + 2^-100) rounded, at every point n <= 256.
HUGE_POINTS = 257
HUGE_RELATIVE = F(1, 2 ** 104) * (1 + F(1, 2 ** 100))
HUGE_ABSOLUTE = F(1, 2 ** 139)


def huge_point_bound(n, point, floor):
    """The least (k1, k2, k0) with which (k1 |cosine| + k2 |y0|) (z + floor)
    + k0 bounds the huge path's error at point n for every |y0| in (0, Y0],
    and the faults of its exactness conditions."""
    shh, shl, ch, cl = point
    S, ST, C, CL = abs(F(shh)), abs(F(shl)), abs(F(ch)), abs(F(cl))
    Y0 = PI_HIGH / 512 * (1 + F(1, 2 ** 100)) * (1 + U)
    faults = []
    if C != 0 and C < S * Y0 * (1 + SPLIT_TAIL):
        faults.append('|cosine| < |sine yh|: Fast2Sum(cosine, -p1) may err')
    y = Poly({1: F(1)})
    reduction = (U * y, HUGE_RELATIVE * y + HUGE_ABSOLUTE)
    a_exact = tables.fixed(n * sum(F(v) for v in tables.split_of_step()))
    sine, cosine = (F(v, tables.POINT_ONE) for v in tables.sin_cos(a_exact))
    table_c = abs(cosine - (F(ch) + F(cl))) + SERIES_SLACK
    table_s = abs(sine - (F(shh) + F(shl))) + SERIES_SLACK
    e = error_poly(n, C, S, ST, CL, table_c, table_s, reduction)
    assert set(e.terms) <= set(range(14)), e.terms.keys()
    # As in point_bound, over the whole of (0, Y0]: each part over its power
    # of |y0| grows with |y0|, and where C is not 0, k1 |C| floor covers the
    # low part at any |y0|. At n = 128 (C = 0) |y0| has no floor (a huge
    # double comes within about 2^-61 of the cosine's zeros): the constant
    # term stands alone, and the linear one goes with k2. One more rounding
    # than the fast path's bound takes (the constant's sum): (1 + 10u).
    even = e.part({2, 4, 6, 8, 10, 12})
    odd = e.part({3, 5, 7, 9, 11, 13})
    low = e.part({0, 1})
    k2 = odd.at(Y0) / Y0 ** 3
    if C != 0:
        k0 = F(0)
        k1 = max(even.at(Y0) / (Y0 * Y0 * C), low.at(Y0) / (floor * C))
    else:
        k0 = e.part({0}).at(F(0))
        k1 = F(0)
        k2 = max(k2, (e.part({1}).at(F(1)) + even.at(Y0) / Y0) / floor)
    slack = 1 + 10 * U
    return (k1 * slack, k2 * slack, k0 * slack), faults


def constant(source, name):
    return F(float.fromhex(re.search(r'constexpr double ' + name + r' = (0x[0-9a-fA-Fp.+-]+);', source).group(1)))


def main():
    source = open(sys.argv[1]).read() if len(sys.argv) > 1 else None
    floor = constant(source, 'kBoundFloor') if source else F(1, 2 ** 20)
    failed = False

    def largest(points, bound_of, terms, what):
        # Each constant's largest need over the points, and the point that needs it.
        nonlocal failed
        need, worst = [F(0)] * terms, [0] * terms
        for n in range(points):
            ks, faults = bound_of(n, tables.point(n), floor)
            for i in range(terms):
                if ks[i] > need[i]:
                    need[i], worst[i] = ks[i], n
            for f in faults:
                print('%s %d: %s' % (what, n, f))
                failed = True
        return need, worst

    need, worst = largest(tables.POINTS, point_bound, 2, 'point')
    huge_need, huge_worst = largest(HUGE_POINTS, huge_point_bound, 3, 'huge path, point')
    print('with kBoundFloor = 2^%.1f:' % math.log2(floor))
    names = ('kBoundOfCosine', 'kBoundOfAngle', 'kHugeBoundOfCosine', 'kHugeBoundOfAngle', 'kHugeBoundAbsolute')
    units = (U, U, U, U, F(1, 2 ** 139))
    unit_names = ('u', 'u', 'u', 'u', '2^-139')
    for name, k, n, unit, unit_name in zip(names, need + huge_need, worst + huge_worst, units, unit_names):
        print('  %s >= %.4f %s (point %d)' % (name, k / unit, unit_name, n))
        if source:
            used = constant(source, name)
            print('  %s = %.4f %s in %s%s' % (name, used / unit, unit_name, os.path.basename(sys.argv[1]),
                                              '' if used >= k else ': too small'))
            failed |= used < k
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

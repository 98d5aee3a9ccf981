"""An independent model of the cosine of builds with VEXIL_PORTABLE_COS,
which is cos x rounded to the nearest double, ties to even, for every double
x (NaN and the infinities give NaN): computed here from its definition alone,
with Python's integers and fractions, and nothing of the C++ code's method.

pi comes from Machin's formula, the argument (an exact fraction) is reduced
by the nearest multiple of pi/2, and the sine or cosine of the remainder is
summed as its series in fixed point; every truncation is counted in an
interval that holds the exact cosine, and the precision doubles until both
ends of the interval round to the same double (Fraction to float rounds
correctly). A cosine is never a midpoint between two doubles (cos x is
irrational for every nonzero rational x), so the loop ends."""
import functools
import math
from fractions import Fraction

START_BITS = 96


def _arctan_inverse(n, one):
    """(atan(1/n) one, terms), the first within terms + 1 of the exact value:
    each term is rounded down once, and the ones left out sum to less than 1."""
    total, power, k = 0, one // n, 0
    while power:
        term = power // (2 * k + 1)
        total += -term if k % 2 else term
        power //= n * n
        k += 1
    return total, k


@functools.lru_cache(maxsize=None)
def _pi(bits):
    """p with |p - pi 2^bits| < 2: Machin's pi = 16 atan(1/5) - 4 atan(1/239),
    40 bits more, within 16 (k5 + 1) + 4 (k239 + 1) of its units there."""
    guard = 40
    one = 1 << (bits + guard)
    a5, k5 = _arctan_inverse(5, one)
    a239, k239 = _arctan_inverse(239, one)
    assert 16 * (k5 + 1) + 4 * (k239 + 1) < 1 << guard
    return (16 * a5 - 4 * a239) >> guard


def _series(r, bits, odd):
    """(s, e): |s - f(r) 2^bits| <= e for 0 <= r < 1 given as r / 2^bits,
    f = sin (odd) or cos. The terms r^m / m! come one from the other, each
    step rounding down three times; an error carried into the next term
    shrinks (r^2 / ((m + 1) (m + 2)) < 1), so term m is within 3 m of its
    value; the first term left out is below its error, 3 m + 3."""
    one = 1 << bits
    term = r if odd else one
    m = 1 if odd else 0
    total, error, k = 0, 0, 0
    while term:
        total += -term if k % 2 else term
        error += 3 * m
        term = term * r // one * r // one // ((m + 1) * (m + 2))
        m += 2
        k += 1
    return total, error + 3 * m + 3


def _cosine_bounds(a, bits):
    """Fractions lo <= cos a <= hi for a Fraction a > 0, to about 2^-bits."""
    magnitude = max(0, a.numerator.bit_length() - a.denominator.bit_length()) + 2
    pi_bits = bits + magnitude + 16
    half_pi = Fraction(_pi(pi_bits), 1 << (pi_bits + 1))  # within 2^-pi_bits of pi/2
    k = round(a / half_pi)
    r = a - k * half_pi  # within k 2^-pi_bits of a - k pi/2
    fraction_bits = bits + 24
    scale = 1 << fraction_bits
    fixed = math.floor(abs(r) * scale)
    # The remainder's error in units of 2^-fraction_bits: pi/2's times k, and the floor.
    r_error = k * scale / Fraction(1 << pi_bits) + 1
    odd = k % 2 == 1
    s, e = _series(fixed, fraction_bits, odd)
    e += r_error  # both series have slopes within [-1, 1]
    lo, hi = Fraction(s - e, scale), Fraction(s + e, scale)
    # cos(k pi/2 + r): cos r, -sin r, -cos r, sin r; sin r has the sign of r.
    negative = k % 4 in (1, 2)
    if odd and r < 0:
        negative = not negative
    return (-hi, -lo) if negative else (lo, hi)


@functools.lru_cache(maxsize=1 << 20)
def portable_cos(x):
    if math.isnan(x) or math.isinf(x):
        return math.nan
    a = abs(Fraction(x))
    if a == 0:
        return 1.0
    bits = START_BITS
    while True:
        lo, hi = _cosine_bounds(a, bits)
        if (lo > 0 or hi < 0) and float(lo) == float(hi):
            return float(lo)
        bits *= 2

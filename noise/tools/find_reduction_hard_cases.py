#!/usr/bin/env python3
"""The doubles of 3.5 and above nearest to multiples of pi/2: for each binade
2^e <= x < 2^(e + 1), the significand m whose x 2/pi comes nearest to an
integer, from the continued fraction of 2^(e - 52) 2/pi mod 1 (the best
approximations' denominators, their multiples and their sums with the one
before, in [2^52, 2^53)). Those are the arguments whose cosine is smallest
and whose reduction loses the most leading bits; the hardest is
0x1.6ac5b262ca1ffp+849, within 2^-61.5 of an integer in units of pi/2.

Usage: find_reduction_hard_cases.py [COUNT]: the COUNT hardest (default
128), hardest first, as C++ hexadecimal literals with the log2 of that
distance; tests/support/HugeCosineCases.h holds its output."""
import math
import sys

BITS = 1600  # 2/pi to far more than the largest exponent (971) and 2 x 53 bits


def arctan_inverse(x, one):
    total = term = one // x
    x2, n, sign = x * x, 1, -1
    while term:
        term //= x2
        n += 2
        total += sign * (term // n)
        sign = -sign
    return total


ONE = 1 << BITS
PI = 4 * (4 * arctan_inverse(5, ONE) - arctan_inverse(239, ONE))
TWO_OVER_PI = 2 * ONE * ONE // PI  # fixed point, BITS fraction bits


def distance(m, alpha):
    v = m * alpha % ONE
    return min(v, ONE - v)


def denominators(alpha, limit):
    """Those of the convergents of alpha / ONE, up to the first above limit."""
    num, den = alpha, ONE
    q0, q1 = 1, 0
    out = []
    while den and q1 <= limit:
        a = num // den
        num, den = den, num - a * den
        q0, q1 = q1, a * q1 + q0
        out.append(q1)
    return out


def hardest_of_binade(e):
    """(distance, m) for x = m 2^(e - 52), the nearest of the binade."""
    shift = e - 52
    alpha = (TWO_OVER_PI << shift if shift >= 0 else TWO_OVER_PI >> -shift) % ONE
    qs = [q for q in denominators(alpha, 1 << 54) if 0 < q < 1 << 53]
    candidates = set()
    for i, q in enumerate(qs):
        before = qs[i - 1] if i else 0
        for base in (0, before, -before):
            low = max(1, -((base - (1 << 52)) // q))
            high = ((1 << 53) - 1 - base) // q
            for t in list(range(low, min(high, low + 3) + 1)) + list(range(max(low, high - 3), high + 1)):
                m = t * q + base
                if 1 << 52 <= m < 1 << 53:
                    candidates.add(m)
    if not candidates:
        return None
    m = min(candidates, key=lambda c: distance(c, alpha))
    return distance(m, alpha), m


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 128
    found = []
    for e in range(1, 1024):  # 3.5 and above: the binades from [2, 4) on
        best = hardest_of_binade(e)
        if best and (e > 1 or best[1] >= 7 << 50):
            found.append((best[0], best[1], e))
    found.sort()
    for d, m, e in found[:count]:
        print('%s,  // %.1f' % ((float(m) * 2.0 ** (e - 52)).hex(), math.log2(d) - BITS))


if __name__ == '__main__':
    main()

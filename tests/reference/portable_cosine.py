"""An independent model of noise/PortableCosine.cpp, the cosine of builds
with VEXIL_PORTABLE_COS: Python floats are doubles rounded to nearest, so the
same operations in the same order give the same bits. math.fmod is exact."""
import math

TWO_OVER_PI = float.fromhex('0x1.45f306dc9c883p-1')
HALF_PI_1 = float.fromhex('0x1.921fb544p+0')
HALF_PI_2 = float.fromhex('0x1.0b4611a6p-34')
HALF_PI_2_TAIL = float.fromhex('0x1.3198a2e037073p-69')
ROUNDING_SHIFT = float.fromhex('0x1.8p52')
C = [float.fromhex(h) for h in ('0x1.555555555554cp-5', '-0x1.6c16c16c15177p-10', '0x1.a01a019cb1590p-16',
                                '-0x1.27e4f809c52adp-22', '0x1.1ee9ebdb4b1c4p-29', '-0x1.8fae9be8838d4p-37')]
S = [float.fromhex(h) for h in ('-0x1.5555555555549p-3', '0x1.111111110f8a6p-7', '-0x1.a01a019c161d5p-13',
                                '0x1.71de357b1fe7dp-19', '-0x1.ae5e68a2b9cebp-26', '0x1.5d93a5acfd57cp-33')]
IN_RANGE = 3.5
TWO_PI = float.fromhex('0x1.921fb54442d18p+2')
PI = float.fromhex('0x1.921fb54442d18p+1')


def portable_cos(x):
    a = abs(x)
    if not a < IN_RANGE:
        if math.isinf(a) or a != a:
            return math.nan
        r = math.fmod(a, TWO_PI)
        a = TWO_PI - r if r > PI else r
    n = (a * TWO_OVER_PI + ROUNDING_SHIFT) - ROUNDING_SHIFT
    # x = n pi/2 + y0 + y1
    r = a - n * HALF_PI_1
    w = n * HALF_PI_2
    s = r - w
    e = n * HALF_PI_2_TAIL - ((r - s) - w)
    y0 = s - e
    y1 = (s - y0) - e
    z = y0 * y0
    if n == 1.0:
        v = z * y0
        p = S[1] + z * (S[2] + z * (S[3] + z * (S[4] + z * S[5])))
        c = y0 - ((z * (0.5 * y1 - v * p) - y1) - v * S[0])
    else:
        z2 = z * z
        p = z * (C[0] + z * (C[1] + z * C[2])) + z2 * z2 * (C[3] + z * (C[4] + z * C[5]))
        hz = 0.5 * z
        w = 1.0 - hz
        c = w + (((1.0 - w) - hz) + (z * p - y0 * y1))
    return -c if n > 0.5 else c

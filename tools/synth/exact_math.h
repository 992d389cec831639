// exact_math.h - the transcendental functions the renderer uses, from + - * / alone.
//
// NOTE: the C library picks a different sin/exp/tan implementation per CPU at load time (an FMA
// variant on newer processors), and those may differ in the last bit. One differing bit in a
// filter coefficient changes every later sample, so the music would no longer encode to the same
// bytes on every machine. These polynomials give the same double on every IEEE machine, are
// accurate to about 1e-9, and are cheaper than the library's.
#pragma once

#include <cmath>

namespace quillox::synth {

// sin(2 pi turns), any turns.
inline double sinTurns(double turns) {
    double x = turns - std::floor(turns);   // [0, 1)
    if (x >= 0.5) x -= 1.0;                 // [-0.5, 0.5)
    if (x > 0.25) x = 0.5 - x;              // fold onto [-0.25, 0.25]
    else if (x < -0.25) x = -0.5 - x;
    const double y = x * 6.283185307179586;
    const double y2 = y * y;
    // Taylor series to y^15: error below 1e-12 on [-pi/2, pi/2].
    return y * (1.0 + y2 * (-1.0 / 6 + y2 * (1.0 / 120 + y2 * (-1.0 / 5040 + y2 * (1.0 / 362880 +
           y2 * (-1.0 / 39916800 + y2 * (1.0 / 6227020800.0 + y2 * (-1.0 / 1307674368000.0))))))));
}

inline double cosTurns(double turns) { return sinTurns(turns + 0.25); }

// 2^x; x beyond +-1000 saturates.
inline double exp2Exact(double x) {
    if (x > 1000.0) x = 1000.0;
    if (x < -1000.0) x = -1000.0;
    const double whole = std::floor(x);
    const double f = (x - whole) * 0.6931471805599453;   // e^f with f in [0, ln 2)
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 13; ++n) {
        term *= f / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(whole));
}

inline double expExact(double x) { return exp2Exact(x * 1.4426950408889634); }

// log2(x) for x > 0.
inline double log2Exact(double x) {
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent);   // [0.5, 1)
    if (mantissa < 0.7071067811865476) {
        mantissa *= 2.0;
        --exponent;
    }
    // ln m = 2 atanh(z), z = (m - 1) / (m + 1), |z| < 0.172
    const double z = (mantissa - 1.0) / (mantissa + 1.0);
    const double z2 = z * z;
    double power = z, sum = 0.0;
    for (int n = 1; n <= 19; n += 2) {
        sum += power / n;
        power *= z2;
    }
    return exponent + 2.0 * sum * 1.4426950408889634;
}

inline double tanExact(double radians) {
    const double turns = radians / 6.283185307179586;
    return sinTurns(turns) / cosTurns(turns);
}

inline float tanhExact(float x) {
    if (x > 10.0f) return 1.0f;
    if (x < -10.0f) return -1.0f;
    const double e = expExact(2.0 * x);
    return static_cast<float>((e - 1.0) / (e + 1.0));
}

} // namespace quillox::synth

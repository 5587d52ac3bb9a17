#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Arithmetic shared by every part of the signal model: special values, power and remainder with
// fixed rules for them, the time-constant routine, saturation, the follower and the hysteresis
// widths. Everything here is plain double arithmetic; the model is compiled without fast-math
// because it relies on NaN, infinities and log10 (0) = -inf.

namespace ModelMath
{
inline constexpr double infinity = std::numeric_limits<double>::infinity();
inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// One unit in the last place of 1.0.
inline constexpr double epsilon = 2.220446049250313e-16;

// Settings of configurable filters count as unchanged when they compare equal or are both NaN.
inline bool sameSetting (double a, double b) noexcept { return a == b || (std::isnan (a) && std::isnan (b)); }

// The helpers below are written so that the compiler can use the processor's minimum and maximum
// instructions (whose rules for NaN and equal operands are those of `a > b ? a : b` and
// `a < b ? a : b`) instead of branches, which audio data would keep mispredicting. Each gives
// exactly what its plain definition in the comment gives, NaN and signed zeros included.

// Limits x to [lower, upper], testing the upper limit first:
//   x > upper ? upper : (x < lower ? lower : x).
// Defined for lower > upper (the result is then upper for x > upper and lower for every other x);
// NaN passes through.
inline double saturate (double x, double lower, double upper) noexcept
{
    if (! (lower <= upper)) // limits the wrong way round or not numbers: the definition itself
        return x > upper ? upper : (x < lower ? lower : x);

    // With lower <= upper, an x above upper is also above lower, so limiting from below first
    // changes nothing.
    const auto raised = lower > x ? lower : x;
    return upper < raised ? upper : raised;
}

// The larger and the smaller of two values; a NaN is passed over in favour of the other value
// (as std::fmax and std::fmin do, but inline: those are library calls without fast-math):
//   maxOf (a, b) = a > b || isnan (b) ? a : b;  minOf (a, b) = a < b || isnan (b) ? a : b.
inline double maxOf (double a, double b) noexcept
{
    const auto other = std::isnan (b) ? a : b;
    return a > other ? a : other;
}

inline double minOf (double a, double b) noexcept
{
    const auto other = std::isnan (b) ? a : b;
    return a < other ? a : other;
}

// Moves the state s towards the target t with an up rate ru and a down rate rd per sample:
// s += ru * max(t - s, e) + rd * min(t - s, e), where e is 1e-9 unless a stage asks for 0.
// With ru = rd = r it is a one-pole follower with a time constant of 1 / r samples.
inline void follow (double& s, double target, double ru, double rd, double e = 1.0e-9) noexcept
{
    const auto d = target - s;
    s += ru * (d > e ? d : e) + rd * (d < e ? d : e);
}

// Hysteresis widths are unsigned 32-bit fixed-point numbers with 35 or 38 fractional bits.
inline constexpr double fixedPoint (std::uint32_t raw, int fractionBits) noexcept
{
    double scale = 1.0;
    for (int i = 0; i < fractionBits; ++i)
        scale *= 0.5;
    return static_cast<double> (raw) * scale;
}

// The usual width 0.07: 2405181686 * 2^-35 = 0.07000000000698492.
inline constexpr std::uint32_t hysteresis007Raw = 2405181686u;
inline constexpr double hysteresis007 = fixedPoint (hysteresis007Raw, 35);

// A comparator with hysteresis: set while level (+ width while it was set) is above threshold.
inline bool hysteresisCompare (double level, bool wasSet, double width, double threshold) noexcept
{
    return level + (wasSet ? width : 0.0) > threshold;
}

// The level in decibels of an amplitude, 10 log10 (v^2): -inf for 0. log10 (1) is exactly +0, so a
// unit amplitude (a gain at rest, a level at its floor) needs no logarithm.
inline double powerDb (double v) noexcept
{
    const auto power = v * v;
    return power == 1.0 ? 0.0 : 10.0 * std::log10 (power);
}

// max (powerDb (v), 0) as std::max gives it. Below unit amplitude the logarithm is negative (log10
// is below 0 for every argument below 1, down to -inf at 0), so the result is 0 without it.
inline double powerDbAboveZero (double v) noexcept
{
    const auto power = v * v;
    return power < 1.0 ? 0.0 : std::max (powerDb (v), 0.0);
}

// 10^x. pow (10, +-0) is exactly 1, so a zero exponent (no gain change) needs no power.
inline double powerOfTen (double exponent) noexcept { return exponent == 0.0 ? 1.0 : std::pow (10.0, exponent); }

// y = 1 / (a * b); gives the per-sample rate of a time constant a (ms) at b samples per ms.
inline double computeTimeConstant (double a, double b) noexcept { return 1.0 / (a * b); }

// The last argument and result of a pure function (a power or a logarithm) at one place in the
// model. Many such arguments stay the same from sample to sample or from one channel to the other
// (a gain at rest, a level at its floor); an argument with the same bits as the last one takes the
// stored result, which is exactly what the function would give again. Plain data: a zeroed record
// holds no result yet.
struct LastResult
{
    double argument, result;
    std::uint8_t held;

    template <typename Function>
    double operator() (double x, Function&& function) noexcept
    {
        std::uint64_t newBits, heldBits;
        std::memcpy (&newBits, &x, sizeof (x));
        std::memcpy (&heldBits, &argument, sizeof (argument));

        if (held == 0 || newBits != heldBits)
        {
            argument = x;
            result = function (x);
            held = 1;
        }

        return result;
    }
};

// Power with fixed rules for NaN, infinite exponents and the common exponents.
double rt_powd_snf (double base, double exponent) noexcept;

// Remainder with fixed rules for NaN, infinities and divisions that come out within rounding of
// a whole number.
double rt_remd_snf (double x, double divisor) noexcept;
} // namespace ModelMath

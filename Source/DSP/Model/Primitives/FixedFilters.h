#pragma once

#include "StereoPair.h"

#include <cstddef>

// The fixed-coefficient filters of the model's stages. Their coefficients are stage constants;
// their states belong to the stage and are zeroed only when the model object is constructed.

// Second-order section in direct form II with an input gain:
//   w = g*x - a1*w1 - a2*w2;  y = b0*w + b1*w1 + b2*w2;  then w2 = w1, w1 = w.
// With b0 = 1 it is the stages' "gain at the input" form (numerators such as (1, -2, 1) or the
// elliptic (1, b1, 1)); with g = 1 it is the plain direct form II (the K-weighting biquads).
struct FixedSection
{
    double g, a1, a2, b0, b1, b2;
};

// w1, w2 of one channel of a fixed section.
struct FixedSectionState
{
    double w1, w2;
};

inline double runFixedSection (const FixedSection& c, FixedSectionState& s, double x) noexcept
{
    const auto w = c.g * x - c.a1 * s.w1 - c.a2 * s.w2;
    const auto y = c.b0 * w + c.b1 * s.w1 + c.b2 * s.w2;
    s.w2 = s.w1;
    s.w1 = w;
    return y;
}

// One channel through n fixed sections, in table order. Out of line on purpose: one shared copy of
// the loop for every cascade of a step keeps the code the step runs through small.
double runFixedSections (const FixedSection* c, FixedSectionState* s, std::size_t n, double x) noexcept;

// One channel through a cascade of fixed sections, in table order.
template <std::size_t N>
inline double runFixedCascade (const FixedSection (&c)[N], FixedSectionState (&s)[N], double x) noexcept
{
    return runFixedSections (c, s, N, x);
}

// First-order bilinear filters with coefficients k, p, in direct form II with one state w1:
// w = k*x + p*w1, then the low-pass gives w + w1 (unity gain at 0 Hz), the high-pass w - w1.
// They equal y[n] = k*(x[n] +/- x[n-1]) + p*y[n-1].
struct OnePole
{
    double k, p;
};

inline double runOnePoleLowPass (const OnePole& c, double& w1, double x) noexcept
{
    const auto w = c.k * x + c.p * w1;
    const auto y = w + w1;
    w1 = w;
    return y;
}

inline double runOnePoleHighPass (const OnePole& c, double& w1, double x) noexcept
{
    const auto w = c.k * x + c.p * w1;
    const auto y = w - w1;
    w1 = w;
    return y;
}

// First-order all-pass (k + z^-1) / (1 + k*z^-1): e = x - k*s; y = k*e + s; then s = e.
inline double runAllPass (double k, double& s, double x) noexcept
{
    const auto e = x - k * s;
    const auto y = k * e + s;
    s = e;
    return y;
}

// The same all-pass on a stereo pair, k in both lanes.
inline StereoPair runAllPass (StereoPair k, StereoPair& s, StereoPair x) noexcept
{
    const auto e = x - k * s;
    const auto y = k * e + s;
    s = e;
    return y;
}

namespace FixedFilterTables
{
// The K-weighting of ITU-R BS.1770 at 48 kHz: the pre-filter shelf (+4 dB above about 1.5 kHz),
// then the RLB high-pass (about 38 Hz), both in the plain direct form II (g = 1).
inline constexpr FixedSection kWeighting48k[2] {
    { 1.0, -1.69065929318241, 0.73248077421585, 1.53512485958697, -2.69169618940638, 1.19839281085285 },
    { 1.0, -1.99004745483398, 0.99007225036621, 1.0, -2.0, 1.0 },
};
} // namespace FixedFilterTables

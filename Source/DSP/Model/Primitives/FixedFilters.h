#pragma once

#include "StereoPair.h"

#include <cstddef>

// The fixed-coefficient filters of the model's stages. Their coefficients are stage constants;
// their states belong to the stage and are zeroed only when the model object is constructed.

// Second-order section in direct form II with an input gain:
//   w = g*x - a1*w1 - a2*w2;  y = b0*w + b1*w1 + b2*w2;  then w2 = w1, w1 = w.
// With b0 = 1 it is the stages' "gain at the input" form (numerators such as (1, -2, 1) or the
// elliptic (1, b1, 1)); with g = 1 it is the plain direct form II (the K-weighting biquads).
// Each coefficient is held in both lanes of a pair, so that a stereo section reads it as it
// stands; a mono section reads lane 0.
struct FixedSection
{
    StereoPair g, a1, a2, b0, b1, b2;

    FixedSection() = default;

    constexpr FixedSection (double gain, double feedback1, double feedback2, double forward0, double forward1,
                            double forward2) noexcept
        : g (bothLanes (gain)),
          a1 (bothLanes (feedback1)),
          a2 (bothLanes (feedback2)),
          b0 (bothLanes (forward0)),
          b1 (bothLanes (forward1)),
          b2 (bothLanes (forward2))
    {
    }
};

// w1, w2 of one channel of a fixed section.
struct FixedSectionState
{
    double w1, w2;
};

inline double runFixedSection (const FixedSection& c, FixedSectionState& s, double x) noexcept
{
    const auto w = c.g[0] * x - c.a1[0] * s.w1 - c.a2[0] * s.w2;
    const auto y = c.b0[0] * w + c.b1[0] * s.w1 + c.b2[0] * s.w2;
    s.w2 = s.w1;
    s.w1 = w;
    return y;
}

// w1, w2 of both channels of a fixed section: left in lane 0, right in lane 1.
struct StereoFixedSectionState
{
    StereoPair w1, w2;
};

// Both channels of a section at once; each lane computes exactly what the mono section computes.
inline StereoPair runFixedSection (const FixedSection& c, StereoFixedSectionState& s, StereoPair x) noexcept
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

// Both channels through n fixed sections, in table order (out of line for the same reason).
StereoPair runFixedSections (const FixedSection* c, StereoFixedSectionState* s, std::size_t n, StereoPair x) noexcept;

// One channel through a cascade of fixed sections, in table order.
template <std::size_t N>
inline double runFixedCascade (const FixedSection (&c)[N], FixedSectionState (&s)[N], double x) noexcept
{
    return runFixedSections (c, s, N, x);
}

// Both channels through a cascade of fixed sections, in table order.
template <std::size_t N>
inline StereoPair runFixedCascade (const FixedSection (&c)[N], StereoFixedSectionState (&s)[N], StereoPair x) noexcept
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

// The state w1 of a low-pass above whose previous input was x1 and previous output y1: from it the
// next output is k*(x + x1) + p*y1, as in the form y[n] = k*(x[n] + x[n-1]) + p*y[n-1]. It serves a
// filter whose output is restarted apart from its input history.
inline double onePoleLowPassState (const OnePole& c, double x1, double y1) noexcept
{
    return (c.k * x1 + c.p * y1) / (1.0 + c.p);
}

inline double runOnePoleHighPass (const OnePole& c, double& w1, double x) noexcept
{
    const auto w = c.k * x + c.p * w1;
    const auto y = w - w1;
    w1 = w;
    return y;
}

// The same filters on both channels at once, k and p in both lanes.
inline StereoPair runOnePoleLowPass (const OnePole& c, StereoPair& w1, StereoPair x) noexcept
{
    const auto w = bothLanes (c.k) * x + bothLanes (c.p) * w1;
    const auto y = w + w1;
    w1 = w;
    return y;
}

inline StereoPair runOnePoleHighPass (const OnePole& c, StereoPair& w1, StereoPair x) noexcept
{
    const auto w = bothLanes (c.k) * x + bothLanes (c.p) * w1;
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

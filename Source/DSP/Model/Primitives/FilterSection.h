#pragma once

#include "StereoPair.h"

#include <cmath>

// The second-order section of the designed filters (shelves, peaking equalisers, crossovers), in
// transposed direct form II: y = b0*x + s1; s1 = b1*x + s2 - a1*y; s2 = b2*x - a2*y.

// Coefficients of one section whose denominator is monic (a0 = 1).
struct SectionCoefficients
{
    double b0, b1, b2, a1, a2;
};

// One channel of a section with its two states s1, s2.
inline double runSection (const SectionCoefficients& c, double (&s)[2], double x) noexcept
{
    const auto y = c.b0 * x + s[0];
    s[0] = c.b1 * x + s[1] - c.a1 * y;
    s[1] = c.b2 * x - c.a2 * y;
    return y;
}

// The same section with each coefficient in both lanes, for filtering a stereo pair.
struct StereoSectionCoefficients
{
    StereoPair b0, b1, b2, a1, a2;
};

constexpr StereoSectionCoefficients inBothLanes (const SectionCoefficients& c) noexcept
{
    return { bothLanes (c.b0), bothLanes (c.b1), bothLanes (c.b2), bothLanes (c.a1), bothLanes (c.a2) };
}

// Both channels of a section at once: s holds s1 and s2, each with the left state in lane 0 and
// the right in lane 1. Each lane computes exactly what runSection computes for its channel.
inline StereoPair runSection (const StereoSectionCoefficients& c, StereoPair (&s)[2], StereoPair x) noexcept
{
    const auto y = c.b0 * x + s[0];
    s[0] = c.b1 * x + s[1] - c.a1 * y;
    s[1] = c.b2 * x - c.a2 * y;
    return y;
}

// Filters one stereo sample through one section. b and a are three coefficients each, the states
// are left s1, s2, right s1, s2. When a0 is finite and neither 0 nor 1 the coefficients are
// divided by it for this sample; the caller's coefficients are left as they are.
void filterSection (const double (&b)[3], const double (&a)[3], const double (&x)[2], const double (&statesIn)[4],
                    double (&y)[2], double (&statesOut)[4]) noexcept;

// The same coefficients as a monic section: a copy divided by a0 when a0 is finite and neither 0
// nor 1, otherwise the coefficients as they stand (a0 then ignored).
inline SectionCoefficients normalisedSection (const double (&b)[3], const double (&a)[3]) noexcept
{
    SectionCoefficients c { b[0], b[1], b[2], a[1], a[2] };

    if (std::isfinite (a[0]) && a[0] != 0.0 && a[0] != 1.0)
    {
        c.b0 /= a[0];
        c.b1 /= a[0];
        c.b2 /= a[0];
        c.a1 /= a[0];
        c.a2 /= a[0];
    }

    return c;
}

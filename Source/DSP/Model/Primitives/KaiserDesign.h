#pragma once

#include "StereoPair.h"

#include <cstddef>

// Linear-phase FIR tap sets designed with a Kaiser window, computed at compile time so that the
// tunable record holds them as constants: no table to keep in step with its recipe, no work at run
// time. The arithmetic (sine, square root, Bessel function) is written out here because the
// standard library's versions cannot run in a constant expression; each is accurate to a few units
// in the last place over the ranges the designs use.

template <std::size_t Taps>
struct FirTaps
{
    double h[Taps];
    // The same taps, each in both lanes of a pair, for the stereo filters.
    StereoPair pairs[Taps];
};

namespace KaiserDesign
{
inline constexpr double pi = 3.14159265358979323846;

constexpr double absolute (double x) noexcept { return x < 0.0 ? -x : x; }

// Square root by Newton's iteration from a starting value above the root.
constexpr double squareRoot (double x) noexcept
{
    if (x <= 0.0)
        return 0.0;

    double r = x > 1.0 ? x : 1.0;

    for (int i = 0; i < 200; ++i)
    {
        const auto next = 0.5 * (r + x / r);

        if (next >= r)
            break;

        r = next;
    }

    return r;
}

// Sine: reduced to [-pi/2, pi/2], then its Taylor series.
constexpr double sine (double x) noexcept
{
    const auto turns = x / (2.0 * pi);
    const auto whole = static_cast<double> (static_cast<long long> (turns + (turns < 0.0 ? -0.5 : 0.5)));
    x -= whole * 2.0 * pi;

    if (x > 0.5 * pi)
        x = pi - x;
    else if (x < -0.5 * pi)
        x = -pi - x;

    double term = x, sum = x;

    for (int k = 1; k < 20; ++k)
    {
        term *= -x * x / static_cast<double> ((2 * k) * (2 * k + 1));
        sum += term;
    }

    return sum;
}

// Modified Bessel function of the first kind, order 0: the sum of ((x/2)^k / k!)^2.
constexpr double besselI0 (double x) noexcept
{
    double term = 1.0, sum = 1.0;

    for (int k = 1; k < 200; ++k)
    {
        const auto factor = 0.5 * x / static_cast<double> (k);
        term *= factor * factor;
        sum += term;

        if (term < 1.0e-20 * sum)
            break;
    }

    return sum;
}

// The Kaiser window of Taps points with shape beta, tap n at I0 (beta * sqrt (1 - r^2)) / I0 (beta)
// with r running from -1 to 1.
template <std::size_t Taps>
constexpr double window (std::size_t n, double beta) noexcept
{
    const auto middle = 0.5 * static_cast<double> (Taps - 1);
    const auto r = (static_cast<double> (n) - middle) / middle;
    return besselI0 (beta * squareRoot (1.0 - r * r)) / besselI0 (beta);
}

template <std::size_t Taps>
constexpr FirTaps<Taps> scaledToUnitSum (FirTaps<Taps> taps) noexcept
{
    double sum = 0.0;

    for (std::size_t n = 0; n < Taps; ++n)
        sum += taps.h[n];

    for (std::size_t n = 0; n < Taps; ++n)
    {
        taps.h[n] /= sum;
        taps.pairs[n] = bothLanes (taps.h[n]);
    }

    return taps;
}

// Windowed-sinc low-pass: the ideal low-pass with its edge at cutoff (Hz) at the given rate, times
// the Kaiser window, scaled to unit gain at 0 Hz. Symmetric, so its delay is (Taps - 1) / 2.
template <std::size_t Taps>
constexpr FirTaps<Taps> lowPass (double cutoff, double sampleRate, double beta) noexcept
{
    static_assert (Taps % 2 == 1, "an odd length keeps the delay a whole number of samples");

    FirTaps<Taps> taps {};
    const auto fc = cutoff / sampleRate; // cycles per sample
    const auto middle = static_cast<double> (Taps - 1) / 2.0;

    for (std::size_t n = 0; n < Taps; ++n)
    {
        const auto t = static_cast<double> (n) - middle;
        const auto ideal = t == 0.0 ? 2.0 * fc : sine (2.0 * pi * fc * t) / (pi * t);
        taps.h[n] = ideal * window<Taps> (n, beta);
    }

    return scaledToUnitSum (taps);
}

// The Kaiser window alone, scaled to unit sum: a positive, bell-shaped smoothing filter.
template <std::size_t Taps>
constexpr FirTaps<Taps> bell (double beta) noexcept
{
    FirTaps<Taps> taps {};

    for (std::size_t n = 0; n < Taps; ++n)
        taps.h[n] = window<Taps> (n, beta);

    return scaledToUnitSum (taps);
}
} // namespace KaiserDesign

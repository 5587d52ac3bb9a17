#pragma once

// Frequency-domain helpers for tests: the response of an impulse response at any frequency by a
// direct sum, a radix-2 FFT, and the group delay at 0 Hz. Independent of the code under test.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace TestSpectrum
{
inline constexpr double pi = 3.14159265358979323846;

// H(e^jw) = sum of h[n] e^(-jwn) at a frequency in Hz.
inline std::complex<double> responseAt (const std::vector<double>& h, double frequency, double sampleRate)
{
    const auto w = 2.0 * pi * frequency / sampleRate;
    std::complex<double> sum { 0.0, 0.0 };

    for (std::size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -w * static_cast<double> (n));

    return sum;
}

inline double magnitudeDbAt (const std::vector<double>& h, double frequency, double sampleRate)
{
    return 20.0 * std::log10 (std::abs (responseAt (h, frequency, sampleRate)));
}

// In-place iterative radix-2 FFT; the size must be a power of two.
inline std::vector<std::complex<double>> fft (const std::vector<double>& input)
{
    const auto n = input.size();
    std::vector<std::complex<double>> a (input.begin(), input.end());

    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        if (i < j)
            std::swap (a[i], a[j]);
    }

    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const auto angle = -2.0 * pi / static_cast<double> (length);

        for (std::size_t start = 0; start < n; start += length)
        {
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                const auto twiddle = std::polar (1.0, angle * static_cast<double> (k));
                const auto even = a[start + k];
                const auto odd = a[start + k + length / 2] * twiddle;
                a[start + k] = even + odd;
                a[start + k + length / 2] = even - odd;
            }
        }
    }

    return a;
}

// The largest deviation of |H| from 1 over every FFT bin from 0 Hz to half the rate.
inline double largestMagnitudeDeviationFromOne (const std::vector<double>& h)
{
    const auto spectrum = fft (h);
    double worst = 0.0;

    for (std::size_t k = 0; k <= spectrum.size() / 2; ++k)
        worst = std::max (worst, std::abs (std::abs (spectrum[k]) - 1.0));

    return worst;
}

// Group delay at 0 Hz in samples: sum of n h[n] over sum of h[n].
inline double groupDelayAtDc (const std::vector<double>& h)
{
    double moment = 0.0, sum = 0.0;

    for (std::size_t n = 0; n < h.size(); ++n)
    {
        moment += static_cast<double> (n) * h[n];
        sum += h[n];
    }

    return moment / sum;
}

// The frequency between low and high at which a falling-with-frequency (or rising) magnitude
// crosses targetDb, by bisection of the given response function.
template <typename Response>
double findCrossing (Response&& magnitudeDb, double low, double high, double targetDb)
{
    const auto lowAbove = magnitudeDb (low) > targetDb;

    for (int i = 0; i < 60; ++i)
    {
        const auto mid = 0.5 * (low + high);

        if ((magnitudeDb (mid) > targetDb) == lowAbove)
            low = mid;
        else
            high = mid;
    }

    return 0.5 * (low + high);
}
} // namespace TestSpectrum

#pragma once

// Test programme for the signal path: seeded white and pink noise, sweeps, clicks and bursts, and
// a 4x oversampled true-peak estimate. Independent of the code under test; plain C++.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace TestSignals
{
inline constexpr double pi = 3.14159265358979323846;

// Gaussian white noise of unit RMS.
inline std::vector<double> whiteNoise (std::size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> normal (0.0, 1.0);
    std::vector<double> x (length);

    for (auto& v : x)
        v = normal (rng);

    return x;
}

// Pink noise (-3 dB per octave) from white noise by Kellet's filter bank, scaled to unit RMS.
inline std::vector<double> pinkNoise (std::size_t length, unsigned seed)
{
    auto x = whiteNoise (length, seed);
    double b[7] {};
    double power = 0.0;

    for (auto& v : x)
    {
        const auto w = v;
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        v = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        power += v * v;
    }

    const auto scale = 1.0 / std::sqrt (power / static_cast<double> (x.size()));

    for (auto& v : x)
        v *= scale;

    return x;
}

// Logarithmic sine sweep of unit amplitude from f0 to f1 Hz.
inline std::vector<double> sweep (std::size_t length, double f0, double f1, double sampleRate)
{
    std::vector<double> x (length);
    const auto duration = static_cast<double> (length) / sampleRate;
    const auto k = std::log (f1 / f0);

    for (std::size_t n = 0; n < length; ++n)
    {
        const auto t = static_cast<double> (n) / sampleRate;
        x[n] = std::sin (2.0 * pi * f0 * duration / k * (std::exp (t / duration * k) - 1.0));
    }

    return x;
}

// Single-sample clicks of unit height and alternating sign, every period samples.
inline std::vector<double> clicks (std::size_t length, std::size_t period)
{
    std::vector<double> x (length, 0.0);
    double sign = 1.0;

    for (std::size_t n = period / 2; n < length; n += period)
    {
        x[n] = sign;
        sign = -sign;
    }

    return x;
}

// Noise bursts: on for `on` samples, off for `off`, unit RMS while on.
inline std::vector<double> bursts (std::size_t length, std::size_t on, std::size_t off, unsigned seed)
{
    auto x = whiteNoise (length, seed);

    for (std::size_t n = 0; n < length; ++n)
        if (n % (on + off) >= on)
            x[n] = 0.0;

    return x;
}

inline double samplePeak (const std::vector<double>& x, std::size_t from = 0)
{
    double peak = 0.0;

    for (std::size_t n = from; n < x.size(); ++n)
        peak = std::max (peak, std::abs (x[n]));

    return peak;
}

// The peak of the signal reconstructed at four times the rate: each sample and three points
// between it and the next, interpolated by a Hann-windowed sinc of 48 taps per phase.
inline double truePeak (const std::vector<double>& x, std::size_t from = 0)
{
    constexpr int half = 24;
    constexpr int phases = 4;
    double taps[phases][2 * half];

    for (int p = 0; p < phases; ++p)
    {
        for (int j = 0; j < 2 * half; ++j)
        {
            const auto t = static_cast<double> (j - half + 1) - static_cast<double> (p) / phases; // x[n + j - half + 1]
            const auto sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
            const auto window = 0.5 + 0.5 * std::cos (pi * t / static_cast<double> (half));
            taps[p][j] = sinc * window;
        }
    }

    double peak = samplePeak (x, from);
    const auto size = static_cast<long> (x.size());

    for (long n = static_cast<long> (from); n < size; ++n)
    {
        for (int p = 1; p < phases; ++p)
        {
            double sum = 0.0;

            for (int j = 0; j < 2 * half; ++j)
            {
                const auto index = n + j - half + 1;

                if (index >= 0 && index < size)
                    sum += taps[p][j] * x[static_cast<std::size_t> (index)];
            }

            peak = std::max (peak, std::abs (sum));
        }
    }

    return peak;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

// The lag (0 .. maxLag) at which the cross-correlation of output with input peaks, over the
// output samples from `from` on: the delay of a path for broadband programme.
inline int correlationLag (const std::vector<double>& input, const std::vector<double>& output, std::size_t from,
                           int maxLag)
{
    int bestLag = 0;
    double best = -1.0e300;

    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;

        for (std::size_t n = std::max (from, static_cast<std::size_t> (lag)); n < output.size(); ++n)
            sum += output[n] * input[n - static_cast<std::size_t> (lag)];

        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }

    return bestLag;
}

// The delay, to a fraction of a sample, at which the cross-correlation of output with input peaks
// among the lags lowestLag .. highestLag, over the output samples from `from` on: the lag of the
// largest sum, refined by the parabola through it and its neighbours.
inline double correlationDelay (const std::vector<double>& input, const std::vector<double>& output,
                                std::size_t from, int lowestLag, int highestLag)
{
    std::vector<double> sums;

    for (int lag = lowestLag; lag <= highestLag; ++lag)
    {
        double sum = 0.0;

        for (std::size_t n = std::max (from, static_cast<std::size_t> (std::max (0, lag))); n < output.size(); ++n)
            sum += output[n] * input[static_cast<std::size_t> (static_cast<long> (n) - lag)];

        sums.push_back (sum);
    }

    const auto best = static_cast<std::size_t> (std::max_element (sums.begin(), sums.end()) - sums.begin());
    auto delay = static_cast<double> (lowestLag) + static_cast<double> (best);

    if (best > 0 && best + 1 < sums.size())
    {
        const auto a = sums[best - 1], b = sums[best], c = sums[best + 1];
        const auto curvature = a - 2.0 * b + c;

        if (curvature < 0.0)
            delay += 0.5 * (a - c) / curvature;
    }

    return delay;
}
} // namespace TestSignals

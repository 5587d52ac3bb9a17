#pragma once

// Helpers for tests that drive the whole signal model: a model on the heap with chosen settings,
// simple programme sources, and band power measurements on recorded signals.

#include "Spectrum.h"
#include "Tolvarine5_V0_23Vun.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

namespace ModelRun
{
inline constexpr double sampleRate = 48000.0;

inline std::size_t samples (double seconds) { return static_cast<std::size_t> (seconds * sampleRate); }

// A constructed and initialised model whose tunables were first set by `settings`.
template <typename Settings>
std::unique_ptr<Tolvarine4_KW3q> makeModel (Settings&& settings)
{
    auto model = std::make_unique<Tolvarine4_KW3q>();
    settings (model->getParameters());
    model->initialize();
    return model;
}

inline void step (Tolvarine4_KW3q& model, double left, double right)
{
    model.getInputs().inLeft = left;
    model.getInputs().inRight = right;
    model.step();
}

// A sine of the given peak amplitude; the same value on both channels.
struct Sine
{
    double frequency, amplitude;
    std::size_t n = 0;

    double next()
    {
        return amplitude * std::sin (2.0 * TestSpectrum::pi * frequency * static_cast<double> (n++) / sampleRate);
    }
};

// Gaussian white noise through two first-order low-passes at `corner` and, when lowCorner is
// above 0, two first-order high-passes there: a dull (and thin) programme whose spectrum falls by
// 12 dB per octave above the corner (and below the low corner). rms is the level of the white
// noise before the filters.
struct DullNoise
{
    double rms, corner, lowCorner = 0.0;
    std::mt19937 generator { 12345u };
    std::normal_distribution<double> normal { 0.0, 1.0 };
    double lowPass[2] {}, highPass[2] {};

    double next()
    {
        const auto a = 1.0 - std::exp (-2.0 * TestSpectrum::pi * corner / sampleRate);
        auto y = rms * normal (generator);

        for (auto& state : lowPass)
            y = state += a * (y - state);

        if (lowCorner > 0.0)
        {
            const auto b = 1.0 - std::exp (-2.0 * TestSpectrum::pi * lowCorner / sampleRate);

            for (auto& state : highPass)
            {
                state += b * (y - state);
                y -= state;
            }
        }

        return y;
    }
};

// Power of the Hann-windowed signal in the FFT bins from low to high Hz. The length must be a
// power of two.
inline double bandPower (const std::vector<double>& signal, double low, double high)
{
    const auto n = signal.size();
    std::vector<double> windowed (n);

    for (std::size_t i = 0; i < n; ++i)
        windowed[i] = signal[i] * 0.5
                      * (1.0 - std::cos (2.0 * TestSpectrum::pi * static_cast<double> (i) / static_cast<double> (n)));

    const auto spectrum = TestSpectrum::fft (windowed);
    const auto binWidth = sampleRate / static_cast<double> (n);
    double power = 0.0;

    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        const auto f = static_cast<double> (k) * binWidth;

        if (f >= low && f <= high)
            power += std::norm (spectrum[k]);
    }

    return power;
}

// How much louder `out` is than `in` from low to high Hz, in dB.
inline double gainDb (const std::vector<double>& in, const std::vector<double>& out, double low, double high)
{
    return 10.0 * std::log10 (bandPower (out, low, high) / bandPower (in, low, high));
}

inline double rms (const std::vector<double>& signal)
{
    double sum = 0.0;

    for (const auto v : signal)
        sum += v * v;

    return std::sqrt (sum / static_cast<double> (signal.size()));
}
} // namespace ModelRun

#include "SecondOrderIIRFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

SecondOrderIIRFilter::SecondOrderIIRFilter (double b0at48k, double b1at48k, double b2at48k, double a1at48k,
                                            double a2at48k)
    : at48k { b0at48k, b1at48k, b2at48k, a1at48k, a2at48k }, active (at48k)
{
    // Invert the bilinear design H(s) = (VH s^2 + VB s K/Q + VL K^2) / (s^2 + s K/Q + K^2) at 48 kHz.
    const auto& c = at48k;
    const auto kOverQ = (2.0 - 2.0 * c.a2) / (c.a2 - c.a1 + 1.0);
    const auto K = std::sqrt ((c.a1 + c.a2 + 1.0) / (c.a2 - c.a1 + 1.0));

    Q = K / kOverQ;
    arctanK = std::atan (K);
    VB = (c.b0 - c.b2) / (1.0 - c.a2);
    VH = (c.b0 - c.b1 + c.b2) / (c.a2 - c.a1 + 1.0);
    VL = (c.b0 + c.b1 + c.b2) / (c.a1 + c.a2 + 1.0);
}

SecondOrderIIRFilter::~SecondOrderIIRFilter() = default;

void SecondOrderIIRFilter::prepareToPlay (double sampleRate, int numberOfChannels)
{
    numChannels = juce::jmax (0, numberOfChannels);
    z1.assign (static_cast<size_t> (numChannels), 0.0);
    z2.assign (static_cast<size_t> (numChannels), 0.0);

    if (sampleRate == 48000.0)
    {
        active = at48k;
        return;
    }

    const auto K = std::tan (arctanK * 48000.0 / sampleRate);
    const auto kOverQ = K / Q;
    const auto kSquared = K * K;
    const auto d = 1.0 / (1.0 + kOverQ + kSquared);

    active.b0 = (VH + VB * kOverQ + VL * kSquared) * d;
    active.b1 = 2.0 * (VL * kSquared - VH) * d;
    active.b2 = (VH - VB * kOverQ + VL * kSquared) * d;
    active.a1 = 2.0 * (kSquared - 1.0) * d;
    active.a2 = (1.0 - kOverQ + kSquared) * d;
}

void SecondOrderIIRFilter::releaseResources() {}

void SecondOrderIIRFilter::reset() noexcept
{
    std::fill (z1.begin(), z1.end(), 0.0);
    std::fill (z2.begin(), z2.end(), 0.0);
}

void SecondOrderIIRFilter::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void SecondOrderIIRFilter::process (float* const* channelData, int numChannelsToProcess, int numSamples) noexcept
{
    const auto channels = juce::jmin (numChannels, numChannelsToProcess);
    const auto c = active;
    constexpr auto largestFloat = static_cast<double> (std::numeric_limits<float>::max());

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = channelData[ch];
        auto w1 = z1[static_cast<size_t> (ch)];
        auto w2 = z2[static_cast<size_t> (ch)];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = static_cast<double> (samples[i]);
            const auto w = (x - c.a1 * w1) - c.a2 * w2;
            auto y = (c.b0 * w + c.b1 * w1) + c.b2 * w2;

            // Tiny outputs (and anything that is not a number) are written as zero; the state
            // keeps the exact value. Outputs beyond the float range are written as the largest
            // float rather than as infinity, so a following stage never sees a non-finite input.
            if (! (y < -1.0e-8 || y > 1.0e-8))
                y = 0.0;
            else
                y = juce::jlimit (-largestFloat, largestFloat, y);

            w2 = w1;
            w1 = w;
            samples[i] = static_cast<float> (y);
        }

        z1[static_cast<size_t> (ch)] = w1;
        z2[static_cast<size_t> (ch)] = w2;
    }
}

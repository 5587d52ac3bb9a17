#pragma once

// Loudness (BS.1770 / EBU R128) of a buffer by Debian's libebur128, an independent implementation
// of the recommendation.

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ReferenceLoudness
{
struct Measures
{
    double integratedLufs = 0.0;
    double rangeLu = 0.0;
    double truePeakDbtp = 0.0; // the largest of the channels
};

struct StateDeleter
{
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};

using State = std::unique_ptr<ebur128_state, StateDeleter>;

// All channels of the buffer from sample `from` to the end, measured in the given modes; null (and
// a test failure) when libebur128 cannot measure them.
inline State measured (const juce::AudioBuffer<float>& buffer, double sampleRate, int from, int modes)
{
    const auto channels = buffer.getNumChannels();
    State state (ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (sampleRate), modes));

    if (state == nullptr)
    {
        ADD_FAILURE() << "libebur128 cannot measure " << channels << " channels at " << sampleRate << " Hz";
        return state;
    }

    const auto frames = std::max (0, buffer.getNumSamples() - from);
    std::vector<float> interleaved (static_cast<size_t> (frames * channels));

    for (int n = 0; n < frames; ++n)
        for (int ch = 0; ch < channels; ++ch)
            interleaved[static_cast<size_t> (n * channels + ch)] = buffer.getSample (ch, from + n);

    ebur128_add_frames_float (state.get(), interleaved.data(), static_cast<size_t> (frames));
    return state;
}

// Integrated loudness from sample `from` to the end of the buffer.
inline double integrated (const juce::AudioBuffer<float>& buffer, double sampleRate, int from = 0)
{
    double loudness = 0.0;

    if (const auto state = measured (buffer, sampleRate, from, EBUR128_MODE_I))
        ebur128_loudness_global (state.get(), &loudness);

    return loudness;
}

// Integrated loudness, loudness range and true peak of the whole buffer.
inline Measures measure (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    Measures result;
    const auto state = measured (buffer, sampleRate, 0, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);

    if (state == nullptr)
        return result;

    ebur128_loudness_global (state.get(), &result.integratedLufs);
    ebur128_loudness_range (state.get(), &result.rangeLu);

    double peak = 0.0;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state.get(), static_cast<unsigned> (ch), &channelPeak);
        peak = std::max (peak, channelPeak);
    }

    result.truePeakDbtp = 20.0 * std::log10 (peak);
    return result;
}
} // namespace ReferenceLoudness

#pragma once

// Integrated loudness (BS.1770 / EBU R128) of a stereo buffer by Debian's libebur128, an
// independent implementation of the recommendation.

#include <JuceHeader.h>

#include <ebur128.h>

#include <vector>

namespace ReferenceLoudness
{
// From sample `from` to the end of the buffer.
inline double integrated (const juce::AudioBuffer<float>& buffer, double sampleRate, int from = 0)
{
    auto* state = ebur128_init (2, static_cast<unsigned long> (sampleRate), EBUR128_MODE_I);
    std::vector<float> frames;

    for (int i = from; i < buffer.getNumSamples(); ++i)
    {
        frames.push_back (buffer.getSample (0, i));
        frames.push_back (buffer.getSample (1, i));
    }

    ebur128_add_frames_float (state, frames.data(), frames.size() / 2);
    double loudness = 0.0;
    ebur128_loudness_global (state, &loudness);
    ebur128_destroy (&state);
    return loudness;
}
} // namespace ReferenceLoudness

#pragma once

#include "PluginProcessor.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace testing_support
{

// A processor as a host would hold it: a chosen layout, prepared at a rate and block size.
inline std::unique_ptr<DirevezuzU2vAudioProcessor> makePreparedProcessor (int channels = 2,
                                                                          double sampleRate = 48000.0,
                                                                          int maxBlock = 512)
{
    auto processor = std::make_unique<DirevezuzU2vAudioProcessor>();

    if (channels != 2)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);
    }

    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor->prepareToPlay (sampleRate, maxBlock);
    return processor;
}

// Sets a parameter to a plain value (in its own units), as the host's automation would.
inline void setParameter (DirevezuzU2vAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Test programme (one row of samples per channel) as an audio buffer, scaled by a gain.
inline juce::AudioBuffer<float> toBuffer (const std::vector<std::vector<double>>& channels, double gain = 1.0)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), static_cast<int> (channels[0].size()));

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i,
                              static_cast<float> (gain * channels[static_cast<size_t> (ch)][static_cast<size_t> (i)]));

    return buffer;
}

inline std::vector<double> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* samples = buffer.getReadPointer (channel);
    return { samples, samples + buffer.getNumSamples() };
}

// Deterministic white noise, one row per channel.
inline juce::AudioBuffer<float> makeNoise (int channels, int samples, float amplitude = 0.25f, unsigned seed = 7)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, dist (rng));

    return buffer;
}

// Block sizes from 1 to `largest`, at random but the same for a seed.
inline std::vector<int> randomBlockSizes (unsigned seed, int largest, size_t count = 200)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> dist (1, largest);
    std::vector<int> sizes (count);

    for (auto& s : sizes)
        s = dist (rng);

    return sizes;
}

// Runs a whole buffer through the processor in blocks of the given sizes (cycled), in place.
inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio,
                             const std::vector<int>& blockSizes, bool hostBypass = false)
{
    juce::MidiBuffer midi;
    int position = 0;
    size_t next = 0;

    while (position < audio.getNumSamples())
    {
        const auto length = juce::jmin (blockSizes[next++ % blockSizes.size()], audio.getNumSamples() - position);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), position, length);

        if (hostBypass)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);

        position += length;
    }
}

} // namespace testing_support

// Edge material through the processor as a host drives it, back to back: silence, full-scale
// square waves (low, mid and at the Nyquist rate), full-scale DC (both polarities, and opposite
// between the channels), full-scale impulses and full-scale noise. In stereo every output sample
// is a finite number and none lies more than 0.1 dB above the ceiling (0.906776 x True Peak x
// Master Out), at the hottest settings and with the smallest ceiling; a mono layout passes all of
// it through, delayed by the latency.

#include "ProcessorHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int latency = DirevezuzU2vAudioProcessor::reportedLatencySamples;
constexpr int materialLength = 48000; // 1 s each

struct Material
{
    const char* name;
    std::function<float (int channel, int n)> sample;
};

float square (int n, double frequency) { return std::fmod (n * frequency / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f; }

std::vector<Material> edgeMaterials()
{
    auto noise = std::make_shared<std::vector<double>> (TestSignals::whiteNoise (2 * materialLength, 5));

    return {
        { "silence", [] (int, int) { return 0.0f; } },
        { "square 50 Hz", [] (int, int n) { return square (n, 50.0); } },
        { "square 3 kHz", [] (int, int n) { return square (n, 3000.0); } },
        { "square at the Nyquist rate", [] (int, int n) { return n % 2 == 0 ? 1.0f : -1.0f; } },
        { "DC +1", [] (int, int) { return 1.0f; } },
        { "DC -1", [] (int, int) { return -1.0f; } },
        { "DC in opposite polarity", [] (int channel, int) { return channel == 0 ? 1.0f : -1.0f; } },
        { "impulses every 10 ms", [] (int, int n) { return n % 480 == 0 ? 1.0f : 0.0f; } },
        { "full-scale noise",
          [noise] (int channel, int n)
          {
              const auto v = (*noise)[static_cast<size_t> (channel * materialLength + n)] / 3.0;
              return static_cast<float> (juce::jlimit (-1.0, 1.0, v));
          } },
    };
}

juce::AudioBuffer<float> backToBack (const std::vector<Material>& materials, int channels)
{
    juce::AudioBuffer<float> audio (channels, materialLength * static_cast<int> (materials.size()));

    for (size_t m = 0; m < materials.size(); ++m)
        for (int ch = 0; ch < channels; ++ch)
            for (int n = 0; n < materialLength; ++n)
                audio.setSample (ch, static_cast<int> (m) * materialLength + n, materials[m].sample (ch, n));

    return audio;
}
} // namespace

TEST (EdgeMaterial, StereoOutputIsFiniteAndUnderTheCeiling)
{
    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
        float truePeakDb, masterOutDb;
    };

    const Setting settings[] = {
        { "hottest",
          { { "Drive", 35.0f },
            { "Density", 100.0f },
            { "Detail", 100.0f },
            { "Lows", 6.0f },
            { "Highs", 6.0f },
            { "Tolvarine Bass", 1.0f },
            { "LUFS Target", -8.0f },
            { "LUFS Drive", 5.0f },
            { "CODEC", 3.0f } },
          0.0f,
          0.0f },
        { "smallest ceiling", { { "Gate to Zero", 0.0f }, { "AES Loudness Mode", 1.0f } }, -3.0f, -60.0f },
    };

    const auto materials = edgeMaterials();
    const auto input = backToBack (materials, 2);

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.name);
        auto processor = testing_support::makePreparedProcessor (2, sampleRate, 512);

        for (const auto& [id, value] : s.values)
            testing_support::setParameter (*processor, id, value);

        testing_support::setParameter (*processor, "True Peak dBFS", s.truePeakDb);
        testing_support::setParameter (*processor, "Master Out", s.masterOutDb);

        auto output = input;
        testing_support::processInBlocks (*processor, output, { 512, 37, 4096 });

        const auto ceiling = 0.906776 * std::pow (10.0, (s.truePeakDb + s.masterOutDb) / 20.0);
        std::vector<double> worst (materials.size(), 0.0);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < output.getNumSamples(); ++n)
            {
                const auto value = output.getSample (ch, n);
                ASSERT_TRUE (std::isfinite (value)) << "channel " << ch << ", sample " << n;

                // The material whose input this output sample is mostly made of.
                const auto m = static_cast<size_t> (juce::jmax (0, n - latency) / materialLength);
                worst[m] = std::max (worst[m], std::abs (static_cast<double> (value)) / ceiling);
            }

        for (size_t m = 0; m < materials.size(); ++m)
        {
            RecordProperty (std::string (s.name) + ", " + materials[m].name,
                            std::to_string (worst[m] > 0.0 ? TestSignals::toDb (worst[m]) : -300.0));
            EXPECT_LE (worst[m] > 0.0 ? TestSignals::toDb (worst[m]) : -300.0, 0.1) << materials[m].name;
        }

        // The loud material does reach the limiter.
        EXPECT_GT (TestSignals::toDb (*std::max_element (worst.begin(), worst.end())), -1.0);
    }
}

TEST (EdgeMaterial, MonoPassesThroughDelayedByTheLatency)
{
    const auto input = backToBack (edgeMaterials(), 1);
    auto output = input;
    testing_support::processInBlocks (*testing_support::makePreparedProcessor (1, sampleRate, 512), output,
                                      { 512, 37, 4096 });

    for (int n = 0; n < output.getNumSamples(); ++n)
        ASSERT_EQ (output.getSample (0, n), n < latency ? 0.0f : input.getSample (0, n - latency)) << "sample " << n;
}

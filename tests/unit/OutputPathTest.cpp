// System behaviour of the processed path, through the audio processor as a host drives it: its
// delay is the latency the host is told, processed, bypassed and untouched audio line up, the
// limiter's ceiling holds, the output gain is a pure gain, the leveller lands on the loudness
// target (measured with Debian's libebur128), and the output is deterministic.

#include "ProcessorHarness.h"
#include "ReferenceLoudness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int latency = DirevezuzU2vAudioProcessor::reportedLatencySamples;

using testing_support::channelOf;
using testing_support::toBuffer;

double integratedLoudness (const juce::AudioBuffer<float>& buffer, int from)
{
    return ReferenceLoudness::integrated (buffer, sampleRate, from);
}

// The processed path's delay for broadband programme: the lag of the cross-correlation peak
// between input and output, summed over the channels, over the last two seconds.
int measuredDelay (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    std::vector<double> in, out;

    // The channels one after the other, with a gap longer than any lag searched.
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        const auto from = input.getNumSamples() - static_cast<int> (2 * sampleRate);
        const auto a = channelOf (input, ch), b = channelOf (output, ch);
        in.insert (in.end(), a.begin() + from - 2000, a.end());
        out.insert (out.end(), 2000, 0.0);
        out.insert (out.end(), b.begin() + from, b.end());
        in.insert (in.end(), 2000, 0.0);
        out.insert (out.end(), 2000, 0.0);
    }

    return TestSignals::correlationLag (in, out, 0, 2000);
}

juce::AudioBuffer<float> broadbandProgramme (int channels, double seconds, unsigned seed)
{
    std::vector<std::vector<double>> noise;
    for (int ch = 0; ch < channels; ++ch)
        noise.push_back (
            TestSignals::whiteNoise (static_cast<size_t> (seconds * sampleRate), seed + static_cast<unsigned> (ch)));
    return toBuffer (noise, 0.1);
}
} // namespace

//==============================================================================
// The figure the host is told is the delay of the processed path, measured. Should the model
// change, this test reports the new figure to write into reportedLatencySamples.
TEST (Latency, ReportedFigureIsTheMeasuredDelayOfTheProcessedPath)
{
    auto processor = testing_support::makePreparedProcessor();
    const auto input = broadbandProgramme (2, 4.0, 21);
    auto output = input;
    testing_support::processInBlocks (*processor, output, { 512 });

    const auto measured = measuredDelay (input, output);
    RecordProperty ("measuredDelaySamples", measured);

    EXPECT_EQ (measured, latency) << "the processed path is " << measured
                                  << " samples late: set reportedLatencySamples to that";
    EXPECT_EQ (static_cast<juce::AudioProcessor&> (*processor).getLatencySamples(), latency);

    // The same to a fraction of a sample: the model's delay from which the latency at other rates
    // is worked out.
    double fractional = 0.0;
    const auto from = static_cast<size_t> (input.getNumSamples()) - static_cast<size_t> (2 * sampleRate);
    for (int ch = 0; ch < 2; ++ch)
        fractional += 0.5
                      * TestSignals::correlationDelay (channelOf (input, ch), channelOf (output, ch), from, latency - 8,
                                                       latency + 8);

    RecordProperty ("measuredDelayToAFraction", std::to_string (fractional));
    EXPECT_NEAR (fractional, TolvarineProcessor::modelDelaySamples, 0.1)
        << "set TolvarineProcessor::modelDelaySamples to " << fractional;
}

// Toggling the editor's bypass, or running a layout the engine leaves untouched, never shifts the
// programme in time.
TEST (Latency, ProcessedBypassedAndUntouchedAudioLineUp)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");
        const auto input = broadbandProgramme (channels, 3.0, 31);

        auto processed = input;
        testing_support::processInBlocks (*testing_support::makePreparedProcessor (channels), processed, { 480 });

        auto bypassedProcessor = testing_support::makePreparedProcessor (channels);
        bypassedProcessor->toggleBypassState (true);
        auto bypassed = input;
        testing_support::processInBlocks (*bypassedProcessor, bypassed, { 480 });

        const auto processedDelay = measuredDelay (input, processed);
        const auto bypassedDelay = measuredDelay (input, bypassed);
        EXPECT_EQ (bypassedDelay, latency);
        EXPECT_LE (std::abs (processedDelay - bypassedDelay), 2);
        EXPECT_EQ (static_cast<juce::AudioProcessor&> (*bypassedProcessor).getLatencySamples(), bypassedDelay);
    }

    // A mono programme is the input delayed by the latency whether the bypass is on or off, and
    // through every toggle of it.
    auto processor = testing_support::makePreparedProcessor (1);
    const auto input = broadbandProgramme (1, 1.0, 41);
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < input.getNumSamples(); start += 480, ++block)
    {
        processor->toggleBypassState (block % 10 >= 5);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 1, start, 480);
        processor->processBlock (view, midi);
    }

    // (While the mix ramps, its dry and wet shares add up to 1 within the rounding of their ramps.)
    for (int i = latency; i < input.getNumSamples(); ++i)
    {
        const auto expected = input.getSample (0, i - latency);
        ASSERT_NEAR (output.getSample (0, i), expected, 1.0e-4f * std::abs (expected) + 1.0e-7f) << i;
    }
}

TEST (Latency, BlocksBeforeTheFirstPrepareComeOutDelayedByTheLatency)
{
    DirevezuzU2vAudioProcessor processor;
    const auto input = broadbandProgramme (2, 0.1, 51);
    auto output = input;
    testing_support::processInBlocks (processor, output, { 256, 100 });

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.0f);
        for (int i = latency; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency));
    }
}

//==============================================================================
// Loud programme of every kind, for every true-peak setting and two output gains: no output
// sample above the ceiling (0.906776 x the true-peak setting x Master Out) by more than 0.1 dB.
TEST (OutputPath, NoSampleExceedsTheCeiling)
{
    const auto length = static_cast<size_t> (1.5 * sampleRate);
    const std::vector<std::pair<const char*, std::vector<std::vector<double>>>> programmes {
        { "pink noise", { TestSignals::pinkNoise (length, 61), TestSignals::pinkNoise (length, 62) } },
        { "white noise", { TestSignals::whiteNoise (length, 63), TestSignals::whiteNoise (length, 64) } },
        { "clicks", { TestSignals::clicks (length, 4800), TestSignals::clicks (length, 3100) } },
        { "sweep",
          { TestSignals::sweep (length, 20.0, 20000.0, sampleRate),
            TestSignals::sweep (length, 30.0, 15000.0, sampleRate) } },
        { "bursts", { TestSignals::bursts (length, 2400, 9600, 65), TestSignals::bursts (length, 1200, 7000, 66) } },
    };

    // Each programme at two levels above where the leveller and the limiter act: loud (unit RMS,
    // or unit amplitude for clicks and the sweep, times the first gain) and about 30 dB above the
    // limiter's threshold (the second gain), under every true-peak setting with Master Out at 0 and
    // -6 dB. The first seconds are the hardest: the leveller has not yet turned the level down.
    const double inputGains[][2] { { 1.0, 10.0 }, { 1.0, 10.0 }, { 4.0, 30.0 }, { 2.0, 30.0 }, { 3.0, 10.0 } };
    const float truePeaks[] { -3.0f, -1.0f, 0.0f };
    const float masterOuts[] { 0.0f, -6.0f };

    struct Setting
    {
        float truePeakDb, masterOutDb;
        size_t programme;
        double inputGain;
    };

    std::vector<Setting> settings;

    for (size_t programme = 0; programme < programmes.size(); ++programme)
        for (const auto inputGain : inputGains[programme])
            for (const auto truePeak : truePeaks)
                for (const auto masterOut : masterOuts)
                    settings.push_back ({ truePeak, masterOut, programme, inputGain });

    for (const auto& s : settings)
    {
        const auto& [name, channels] = programmes[s.programme];
        SCOPED_TRACE (std::string (name) + " x " + std::to_string (s.inputGain) + ", true peak "
                      + std::to_string (s.truePeakDb) + ", master out " + std::to_string (s.masterOutDb));

        auto processor = testing_support::makePreparedProcessor();
        testing_support::setParameter (*processor, "True Peak dBFS", s.truePeakDb);
        testing_support::setParameter (*processor, "Master Out", s.masterOutDb);

        auto audio = toBuffer (channels, s.inputGain);
        testing_support::processInBlocks (*processor, audio, { 512 });

        const auto ceiling = 0.906776 * std::pow (10.0, (s.truePeakDb + s.masterOutDb) / 20.0);
        const auto peak =
            std::max (TestSignals::samplePeak (channelOf (audio, 0)), TestSignals::samplePeak (channelOf (audio, 1)));
        EXPECT_LE (TestSignals::toDb (peak / ceiling), 0.1);
    }
}

// Master Out is a pure gain on the output, sample by sample.
TEST (OutputPath, MasterOutScalesTheOutputByItsGain)
{
    const auto input = toBuffer ({ TestSignals::pinkNoise (96000, 71), TestSignals::pinkNoise (96000, 72) }, 0.2);

    auto reference = input;
    testing_support::processInBlocks (*testing_support::makePreparedProcessor(), reference, { 512 });

    for (const auto masterOutDb : { -6.0f, -13.5f, -60.0f })
    {
        auto processor = testing_support::makePreparedProcessor();
        testing_support::setParameter (*processor, "Master Out", masterOutDb);
        auto output = input;
        testing_support::processInBlocks (*processor, output, { 512 });

        const auto gain = std::pow (10.0, static_cast<double> (masterOutDb) / 20.0);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto expected = gain * static_cast<double> (reference.getSample (ch, i));
                ASSERT_NEAR (output.getSample (ch, i), expected, 1.0e-6 * std::abs (expected) + 1.0e-12)
                    << masterOutDb << " dB, channel " << ch << ", sample " << i;
            }
    }
}

// In dual-mono mode the output follows the leveller sensitivity, not the loudness target; and two
// instances fed the same input give the same output.
TEST (OutputPath, DualMonoIgnoresTheLoudnessTargetAndOutputIsDeterministic)
{
    const auto input = toBuffer ({ TestSignals::pinkNoise (96000, 81), TestSignals::pinkNoise (96000, 82) }, 0.2);
    std::vector<juce::AudioBuffer<float>> outputs;

    for (const auto target : { -23.0f, -10.0f, -10.0f })
    {
        auto processor = testing_support::makePreparedProcessor();
        testing_support::setParameter (*processor, "AES Loudness Mode", 1.0f);
        testing_support::setParameter (*processor, "LUFS Target", target);
        outputs.push_back (input);
        testing_support::processInBlocks (*processor, outputs.back(), { 512 });
    }

    for (size_t k = 1; k < outputs.size(); ++k)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (outputs[k].getSample (ch, i), outputs[0].getSample (ch, i)) << k << ", " << ch << ", " << i;
}

//==============================================================================
// Stationary programme at -30 and -10 LUFS lands on each loudness target: integrated loudness of
// the output from 8 s to 20 s within 0.75 LU of the target (the model lands 0.05 to 0.55 LU above
// it with pink noise).
TEST (OutputPath, LevellerLandsOnTheLoudnessTarget)
{
    struct Case
    {
        float targetLufs;
        double inputLufs;
    };

    std::vector<Case> cases;

    for (const auto target : { -23.0f, -16.0f, -10.0f })
        for (const auto input : { -30.0, -10.0 })
            cases.push_back ({ target, input });

    const auto length = static_cast<size_t> (20 * sampleRate);
    const auto programme = toBuffer ({ TestSignals::pinkNoise (length, 91), TestSignals::pinkNoise (length, 92) });
    const auto programmeLufs = integratedLoudness (programme, 0);

    for (const auto& c : cases)
    {
        auto input = programme;
        input.applyGain (static_cast<float> (std::pow (10.0, (c.inputLufs - programmeLufs) / 20.0)));
        ASSERT_NEAR (integratedLoudness (input, 0), c.inputLufs, 0.01);

        auto processor = testing_support::makePreparedProcessor();
        testing_support::setParameter (*processor, "LUFS Target", c.targetLufs);
        testing_support::processInBlocks (*processor, input, { 1024 });

        const auto outputLufs = integratedLoudness (input, static_cast<int> (8 * sampleRate));
        RecordProperty ("target" + std::to_string (static_cast<int> (c.targetLufs)) + "In"
                            + std::to_string (static_cast<int> (c.inputLufs)),
                        std::to_string (outputLufs));
        EXPECT_NEAR (outputLufs, c.targetLufs, 0.75) << "input " << c.inputLufs << " LUFS";
    }
}

// Programme, 20 s of silence, programme again, at the default settings: the leveller's reading
// holds through the pause and the freeze-gate lamp lights within about 10 ms of the silence.
// What the model really does after an abrupt cut: for the first millisecond or so its activity
// detector still counts the silent output as programme, which pulls the long-term loudness (and,
// outside the 60-second window mode, the reading) by about 0.03 dB; from then on the reading stands
// still. The lamp lights after about 18 ms at the -55 dB threshold (the input's band limits ring
// after the cut), and may go out again for a few milliseconds within the first tenth of a second.
TEST (OutputPath, FreezeGateHoldsTheLevellerThroughAPause)
{
    auto processor = testing_support::makePreparedProcessor (2, sampleRate, 96);
    auto& engine = processor->getTolvarineProcessor();
    const auto programme =
        toBuffer ({ TestSignals::pinkNoise (21 * 48000, 101), TestSignals::pinkNoise (21 * 48000, 102) }, 0.1);
    const int block = 96; // 2 ms
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> audio (2, block);

    const auto run = [&] (int from, int samples, bool silent, const std::function<void (int)>& afterBlock)
    {
        for (int start = 0; start < samples; start += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    audio.setSample (ch, i, silent ? 0.0f : programme.getSample (ch, from + start + i));

            processor->processBlock (audio, midi);
            afterBlock (start + block);
        }
    };

    run (0, 20 * 48000, false, [] (int) {});
    ASSERT_EQ (engine.getGateStatus (0), 0);
    const auto readingBefore = engine.getBandGRLevel (5);
    ASSERT_LT (readingBefore, -1.0f); // the leveller has work to do

    float lowest = 0.0f, highest = -100.0f, readingAfterCut = 0.0f;
    int lampAfter = -1;

    run (0, 20 * 48000, true,
         [&] (int elapsed)
         {
             const auto reading = engine.getBandGRLevel (5);
             EXPECT_NEAR (reading, readingBefore, 0.05f) << elapsed;

             if (elapsed == 2 * 48000)
                 readingAfterCut = lowest = highest = reading;

             if (elapsed >= 2 * 48000)
             {
                 lowest = std::min (lowest, reading);
                 highest = std::max (highest, reading);
             }

             if (engine.getGateStatus (0) == 1)
             {
                 if (lampAfter < 0)
                     lampAfter = elapsed;
             }
             else if (elapsed > 12000) // the input filters' ringing may relight it within ~0.1 s
             {
                 ADD_FAILURE() << "the lamp is out during the pause, after " << elapsed << " samples";
             }
         });

    EXPECT_LT (highest - readingAfterCut, 0.01f);
    EXPECT_LT (readingAfterCut - lowest, 0.01f);
    EXPECT_GE (lampAfter, 0);
    EXPECT_LE (lampAfter, 960);

    run (20 * 48000, 48000 / 50, false, [] (int) {});
    EXPECT_EQ (engine.getGateStatus (0), 0);
}

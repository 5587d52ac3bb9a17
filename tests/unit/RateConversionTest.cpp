// The plug-in at host rates other than the model's 48 kHz, through the audio processor as a host
// drives it: the programme is converted to 48 kHz and back around the model, so loudness and
// meters come out as at 48 kHz; the latency is the measured delay and every path follows it; the
// output does not depend on the host's block sizes; the audio thread allocates nothing; the
// ceiling holds after the conversion back; rates outside 22.05 to 384 kHz pass untouched.

#include "AllocationCounter.h"
#include "DSP/CeilingLimiter.h"
#include "ProcessorHarness.h"
#include "ReferenceLoudness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using testing_support::channelOf;
using testing_support::makePreparedProcessor;
using testing_support::processInBlocks;
using testing_support::randomBlockSizes;
using testing_support::toBuffer;

namespace
{
// The rates of the loudness table: common broadcast and music session rates.
const double tableRates[] { 44100.0, 88200.0, 96000.0, 176400.0, 192000.0 };

std::string rateName (const ::testing::TestParamInfo<double>& info)
{
    return std::to_string (static_cast<int> (info.param)) + "Hz";
}

juce::AudioBuffer<float> pinkProgramme (double rate, double seconds, unsigned seed)
{
    const auto length = static_cast<size_t> (seconds * rate);
    return toBuffer ({ TestSignals::pinkNoise (length, seed), TestSignals::pinkNoise (length, seed + 1) });
}

// Every sample of `output` from `from` on is the input `delay` samples earlier.
void expectDelayedCopy (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int delay,
                        int from)
{
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = juce::jmax (from, delay); i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - delay))
                << "channel " << ch << ", sample " << i;
}
} // namespace

//==============================================================================
class RateConversionLoudness : public ::testing::TestWithParam<double>
{
};

// Pink noise at -34 and -14 LUFS with "LUFS Target" at -16: the output's integrated loudness
// (libebur128, at the host's rate) lies within 0.3 LU of what the same programme gives at 48 kHz,
// and the engine's own loudness reading within 0.1 LU of its reading at 48 kHz.
TEST_P (RateConversionLoudness, MatchesTheDesignRate)
{
    const auto rate = GetParam();

    struct Result
    {
        double output;
        float reading;
    };

    const auto run = [] (double atRate, double inputLufs)
    {
        auto programme = pinkProgramme (atRate, 8.0, 91);
        const auto gain = std::pow (10.0, (inputLufs - ReferenceLoudness::integrated (programme, atRate)) / 20.0);
        programme.applyGain (static_cast<float> (gain));

        auto processor = makePreparedProcessor (2, atRate, 1024);
        testing_support::setParameter (*processor, "LUFS Target", -16.0f);
        processInBlocks (*processor, programme, { 1024 });

        return Result { ReferenceLoudness::integrated (programme, atRate, static_cast<int> (3.0 * atRate)),
                        processor->getTolvarineProcessor().getIntegratedLoudness() };
    };

    for (const auto inputLufs : { -34.0, -14.0 })
    {
        SCOPED_TRACE ("input " + std::to_string (inputLufs) + " LUFS");
        const auto atDesignRate = run (48000.0, inputLufs);
        const auto atRate = run (rate, inputLufs);

        RecordProperty ("outputLufsIn" + std::to_string (static_cast<int> (inputLufs)), std::to_string (atRate.output));
        EXPECT_NEAR (atRate.output, atDesignRate.output, 0.3);
        EXPECT_NEAR (atRate.reading, atDesignRate.reading, 0.1);
        // The reading is of the model's output at 48 kHz; what reaches the host measures the same.
        EXPECT_NEAR (atRate.reading, atRate.output, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, RateConversionLoudness, ::testing::ValuesIn (tableRates), rateName);

//==============================================================================
class RateConversionLatency : public ::testing::TestWithParam<double>
{
};

// The reported latency is the delay of the processed path, measured by cross-correlation to
// within a sample; the host's bypass, the editor's bypass and a mono layout give the input
// delayed by exactly that many samples, so switching never shifts the programme.
TEST_P (RateConversionLatency, IsTheMeasuredDelayAndEveryPathFollowsIt)
{
    const auto rate = GetParam();
    const auto input = toBuffer ({ TestSignals::whiteNoise (static_cast<size_t> (2.5 * rate), 21),
                                   TestSignals::whiteNoise (static_cast<size_t> (2.5 * rate), 22) },
                                 0.1);
    const auto afterRamp = static_cast<int> (0.1 * rate);

    auto processor = makePreparedProcessor (2, rate, 512);
    const auto latency = processor->getLatencySamples();
    EXPECT_EQ (latency, processor->getTolvarineProcessor().getLatencySamples());
    EXPECT_GT (latency, 0);
    EXPECT_LE (latency, DirevezuzU2vAudioProcessor::maximumLatencySamples);

    auto processed = input;
    processInBlocks (*processor, processed, { 512 });
    EXPECT_EQ (processor->getLatencySamples(), latency) << "the latency changed outside prepare";

    double delay = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        delay += 0.5
                 * TestSignals::correlationDelay (channelOf (input, ch), channelOf (processed, ch),
                                                  static_cast<size_t> (rate), latency - 16, latency + 16);

    RecordProperty ("latencySamples", latency);
    RecordProperty ("measuredDelaySamples", std::to_string (delay));
    EXPECT_NEAR (delay, latency, 1.0);

    auto hostBypassed = input;
    processInBlocks (*makePreparedProcessor (2, rate, 512), hostBypassed, { 512 }, true);
    expectDelayedCopy (input, hostBypassed, latency, afterRamp);

    auto editorProcessor = makePreparedProcessor (2, rate, 512);
    editorProcessor->toggleBypassState (true);
    auto editorBypassed = input;
    processInBlocks (*editorProcessor, editorBypassed, { 512 });
    expectDelayedCopy (input, editorBypassed, latency, afterRamp);

    auto monoProcessor = makePreparedProcessor (1, rate, 512);
    EXPECT_EQ (monoProcessor->getLatencySamples(), latency);
    juce::AudioBuffer<float> mono (1, input.getNumSamples());
    mono.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    auto monoOutput = mono;
    processInBlocks (*monoProcessor, monoOutput, { 512 });
    expectDelayedCopy (mono, monoOutput, latency, 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, RateConversionLatency,
                          ::testing::Values (22050.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0),
                          rateName);

//==============================================================================
class RateConversionBlocks : public ::testing::TestWithParam<double>
{
};

// Blocks of any size up to the prepared maximum, changing from block to block, give exactly the
// output of the largest blocks; and the conversions never fall short of a sample.
TEST_P (RateConversionBlocks, OutputDoesNotDependOnTheBlockSizes)
{
    const auto rate = GetParam();
    constexpr int largest = 4096;
    const auto input = toBuffer ({ TestSignals::pinkNoise (static_cast<size_t> (1.5 * rate), 31),
                                   TestSignals::pinkNoise (static_cast<size_t> (1.5 * rate), 32) },
                                 0.3);

    auto reference = input;
    processInBlocks (*makePreparedProcessor (2, rate, largest), reference, { largest });

    const std::vector<std::vector<int>> sequences {
        { 1 }, { 7 }, { 64, largest, 3 }, randomBlockSizes (11, largest, 300)
    };

    for (const auto& sizes : sequences)
    {
        auto processor = makePreparedProcessor (2, rate, largest);
        auto output = input;
        processInBlocks (*processor, output, sizes);

        EXPECT_EQ (processor->getTolvarineProcessor().getConversionShortfalls(), 0u);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i))
                    << "blocks of " << sizes[0] << " and on, channel " << ch << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, RateConversionBlocks, ::testing::Values (44100.0, 96000.0), rateName);

//==============================================================================
// Blocks at 96 kHz of every size from 1 to the prepared maximum, processed and bypassed by the
// host: nothing on the audio thread allocates.
TEST (RateConversion, NothingAllocatesOnTheAudioThreadAt96kHz)
{
    if (! TestSupport::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    constexpr double rate = 96000.0;
    constexpr int largest = 2048;
    auto processor = makePreparedProcessor (2, rate, largest);
    auto sizes = randomBlockSizes (17, largest, 300);
    sizes.insert (sizes.begin(), { 1, 1, largest, 2, largest - 1 });

    const auto programme = toBuffer ({ TestSignals::pinkNoise (static_cast<size_t> (rate), 41),
                                       TestSignals::pinkNoise (static_cast<size_t> (rate), 42) },
                                     0.3);
    juce::AudioBuffer<float> block (2, largest);
    juce::MidiBuffer midi;
    int position = 0;

    TestSupport::ScopedAllocationCounter counter;

    for (size_t k = 0; k < sizes.size(); ++k)
    {
        const auto length = sizes[k];
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, length);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                view.setSample (ch, i, programme.getSample (ch, (position + i) % programme.getNumSamples()));

        position += length;

        if (k % 100 == 75)
            processor->processBlockBypassed (view, midi);
        else
            processor->processBlock (view, midi);
    }

    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_EQ (processor->getTolvarineProcessor().getConversionShortfalls(), 0u);
}

//==============================================================================
class RateConversionCeiling : public ::testing::TestWithParam<double>
{
};

// Loud noise bursts and pink noise, far above where the limiter acts: the conversion back raises peaks
// between the model's samples into samples (by up to half a decibel), and the limiter after it
// takes them back: no output sample lies more than 0.1 dB above the ceiling (0.906776 x True Peak
// x Master Out).
TEST_P (RateConversionCeiling, NoSampleExceedsTheCeiling)
{
    const auto rate = GetParam();
    const auto length = static_cast<size_t> (1.5 * rate);
    const auto period = [&] (double seconds) { return static_cast<size_t> (seconds * rate); };

    const std::vector<std::pair<const char*, std::vector<std::vector<double>>>> programmes {
        { "bursts",
          { TestSignals::bursts (length, period (0.05), period (0.2), 65),
            TestSignals::bursts (length, period (0.025), period (0.146), 66) } },
        { "pink noise", { TestSignals::pinkNoise (length, 61), TestSignals::pinkNoise (length, 62) } },
    };

    for (const auto& [name, channels] : programmes)
        for (const auto masterOutDb : { 0.0f, -6.0f })
        {
            SCOPED_TRACE (std::string (name) + ", master out " + std::to_string (masterOutDb));
            constexpr float truePeakDb = -1.0f;

            auto processor = makePreparedProcessor (2, rate, 512);
            testing_support::setParameter (*processor, "True Peak dBFS", truePeakDb);
            testing_support::setParameter (*processor, "Master Out", masterOutDb);

            auto audio = toBuffer (channels, 10.0);
            processInBlocks (*processor, audio, { 512 });

            const auto ceiling = 0.906776 * std::pow (10.0, (truePeakDb + masterOutDb) / 20.0);
            const auto peak = std::max (TestSignals::samplePeak (channelOf (audio, 0)),
                                        TestSignals::samplePeak (channelOf (audio, 1)));
            EXPECT_LE (TestSignals::toDb (peak / ceiling), 0.1);
            EXPECT_GT (TestSignals::toDb (peak / ceiling), -1.0) << "the limiter should be working";
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, RateConversionCeiling, ::testing::Values (44100.0, 96000.0, 192000.0), rateName);

//==============================================================================
// Below 22.05 kHz and above 384 kHz the model does not run: the audio passes untouched, without
// latency, and the meters stay still; the next prepare at a rate in range runs it again.
TEST (RateConversion, RatesOutsideTheRangePassTheAudioUntouched)
{
    for (const auto rate : { 8000.0, 16000.0, 22049.0, 384001.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        auto processor = makePreparedProcessor (2, rate, 512);
        EXPECT_EQ (processor->getLatencySamples(), 0);
        EXPECT_FALSE (processor->getTolvarineProcessor().runsAtPreparedRate());

        const auto input = testing_support::makeNoise (2, static_cast<int> (rate / 10), 0.5f);
        auto output = input;
        processInBlocks (*processor, output, { 512, 13 });
        expectDelayedCopy (input, output, 0, 0);
        EXPECT_EQ (processor->getTolvarineProcessor().getIntegratedLoudness(), -61.0f);

        processor->setRateAndBufferSizeDetails (44100.0, 512);
        processor->prepareToPlay (44100.0, 512);
        EXPECT_TRUE (processor->getTolvarineProcessor().runsAtPreparedRate());
        EXPECT_GT (processor->getLatencySamples(), DirevezuzU2vAudioProcessor::reportedLatencySamples);
    }

    // At 48 kHz itself nothing is converted, and the latency is the model's own.
    auto processor = makePreparedProcessor (2, 48000.0, 512);
    EXPECT_FALSE (processor->getTolvarineProcessor().convertsRate());
    EXPECT_EQ (processor->getLatencySamples(), DirevezuzU2vAudioProcessor::reportedLatencySamples);
}

//==============================================================================
// A 997 Hz sine at -20 dBFS: the input level meters read -20 dB peak and -23 dB RMS at every rate,
// as at 48 kHz, within 0.1 dB (their windows last as long at every rate).
TEST (RateConversion, LevelMetersReadTheSameAtEveryRate)
{
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto processor = makePreparedProcessor (2, rate, 512);
        const auto length = static_cast<int> (rate);
        juce::AudioBuffer<float> sine (2, length);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                sine.setSample (ch, i, static_cast<float> (0.1 * std::sin (2.0 * TestSignals::pi * 997.0 * i / rate)));

        // The meters' first readings fix the windows their rings keep (as the editor's first poll does).
        for (int ch = 0; ch < 2; ++ch)
        {
            processor->getPeakLevel (ch);
            processor->getRmsLevel (ch);
        }

        processInBlocks (*processor, sine, { 512 });

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (processor->getPeakLevel (ch), -20.0f, 0.1f);
            EXPECT_NEAR (processor->getRmsLevel (ch), -23.01f, 0.1f);
        }
    }
}

//==============================================================================
// The limiter after the conversion back, on its own: a stream under the ceiling comes out
// unchanged, only late; loud peaks come out exactly at the ceiling at most, the gain has come
// back to 1 a look-ahead after the last of them, and the block sizes change nothing.
TEST (CeilingLimiter, PassesQuietAudioLateAndHoldsPeaksUnderTheCeiling)
{
    constexpr int lookAhead = 48;
    constexpr int length = 20000;
    const auto noise = TestSignals::whiteNoise (2 * length, 3);

    CeilingLimiter limiter;
    limiter.prepare (lookAhead);
    limiter.setCeiling (0.5);
    EXPECT_EQ (limiter.getLatencySamples(), lookAhead);

    std::vector<float> left (length), right (length);

    for (int i = 0; i < length; ++i)
    {
        // Quiet, then peaks of up to 4 times the ceiling in the middle, then quiet again.
        const auto loud = i >= 8000 && i < 12000 && i % 97 == 0 ? 20.0 : 1.0;
        left[static_cast<size_t> (i)] = static_cast<float> (0.1 * loud * noise[static_cast<size_t> (i)]);
        right[static_cast<size_t> (i)] = static_cast<float> (0.1 * noise[static_cast<size_t> (length + i)]);
    }

    // In blocks of 64: those with nothing over the ceiling, away from any peak, take a shorter way
    // through, which must give what one call over the whole stream gives.
    auto outLeft = left, outRight = right;
    for (int start = 0; start < length; start += 64)
        limiter.process (outLeft.data() + start, outRight.data() + start, std::min (64, length - start));

    CeilingLimiter wholeStream;
    wholeStream.prepare (lookAhead);
    wholeStream.setCeiling (0.5);
    auto wholeLeft = left, wholeRight = right;
    wholeStream.process (wholeLeft.data(), wholeRight.data(), length);
    EXPECT_EQ (outLeft, wholeLeft);
    EXPECT_EQ (outRight, wholeRight);

    int lastOver = -1;

    for (int i = 0; i < length; ++i)
        if (std::max (std::abs (left[static_cast<size_t> (i)]), std::abs (right[static_cast<size_t> (i)])) > 0.5f)
            lastOver = i;

    ASSERT_GT (lastOver, 8000);

    for (int i = 0; i < length; ++i)
    {
        const auto l = outLeft[static_cast<size_t> (i)], r = outRight[static_cast<size_t> (i)];
        ASSERT_LE (std::max (std::abs (l), std::abs (r)), 0.5f * 1.000001f) << i;

        const auto source = i - lookAhead;
        const auto untouched = source < 8000 - lookAhead || source > lastOver + lookAhead;

        if (untouched)
        {
            ASSERT_EQ (l, source < 0 ? 0.0f : left[static_cast<size_t> (source)]) << i;
            ASSERT_EQ (r, source < 0 ? 0.0f : right[static_cast<size_t> (source)]) << i;
        }
    }
}

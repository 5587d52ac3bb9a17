/*
 * Tests the processor's audio path through the test harness: editor and host bypass, mono and
 * stereo layouts, block-size independence, blocks larger than prepared, and a second prepare at
 * another rate. Most tests feed noise through a freshly prepared processor and compare the output
 * with the input, sample for sample, using expectDelayedCopy. That comparison is exact float
 * equality, so the dry path must be a pure delay with no gain or rounding. The start index each
 * test passes skips the mixer's ramp.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using testing_support::randomBlockSizes;

namespace
{
// This is the latency at 48 kHz. The re-prepare test reads the latency at other rates from
// getLatencySamples instead.
constexpr int latency = DirevezuzU2vAudioProcessor::reportedLatencySamples;

// After the mixer's 50 ms ramp, the output must be the input delayed by exactly the latency.
void expectDelayedCopy (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int from,
                        int delay = latency)
{
    // The caller must pass `from` no smaller than `delay`, so that i - delay is a valid index.
    // ASSERT_EQ stops at the first mismatch instead of flooding the log.
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = from; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - delay)) << "channel " << ch << " sample " << i;
}

} // namespace

// Runs once in stereo and once in mono, each on its own processor, so one run's delay-line state
// cannot reach the other.
TEST (AudioPath, EditorBypassOutputsTheInputDelayedByTheLatency)
{
    for (const int channels : { 2, 1 })
    {
        auto processor = testing_support::makePreparedProcessor (channels);
        processor->toggleBypassState (true);

        const auto input = testing_support::makeNoise (channels, 48000);
        auto output = input;
        testing_support::processInBlocks (*processor, output, { 512 });

        // 4800 samples is 100 ms at 48 kHz, twice the 50 ms ramp.
        expectDelayedCopy (input, output, 4800);
    }
}

TEST (AudioPath, HostBypassOutputsTheInputDelayedByTheLatencyAndHandsBack)
{
    auto processor = testing_support::makePreparedProcessor();
    const auto input = testing_support::makeNoise (2, 48000);

    auto bypassed = input;
    // The trailing true runs the blocks as host-bypassed, which is the case this test's name
    // covers.
    testing_support::processInBlocks (*processor, bypassed, { 512 }, true);
    expectDelayedCopy (input, bypassed, 4800);

    // When the host's bypass ends, the next block restores the editor's choice (here: processing),
    // so the output is no longer the delayed dry signal.
    auto resumed = input;
    testing_support::processInBlocks (*processor, resumed, { 512 });

    // Counts how many samples in the last half second of channel 0 still equal the delayed dry
    // input. Starting at 24000 leaves half a second for the hand-back to finish.
    int dryCopies = 0;
    for (int i = 24000; i < 48000; ++i)
        dryCopies += resumed.getSample (0, i) == input.getSample (0, i - latency) ? 1 : 0;

    // 240 is 1% of the 24000 samples checked, so a few processed samples that happen to equal the
    // dry ones do not fail the test.
    EXPECT_LT (dryCopies, 240);
}

// The engine leaves a mono block untouched; it still comes out as late as processed audio would.
TEST (AudioPath, MonoLayoutIsAcceptedAndPassesAudioDelayedByTheLatency)
{
    auto processor = testing_support::makePreparedProcessor (1);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 1);

    const auto input = testing_support::makeNoise (1, 9600);
    auto output = input;
    testing_support::processInBlocks (*processor, output, { 480 });

    // The delay line starts silent, so the first `latency` output samples must be exactly zero.
    for (int i = 0; i < latency; ++i)
        ASSERT_EQ (output.getSample (0, i), 0.0f) << i;

    expectDelayedCopy (input, output, latency);
}

// The processor is constructed but never prepared: layout checks must work before prepareToPlay.
TEST (AudioPath, LayoutsOtherThanMonoAndStereoAreRefused)
{
    DirevezuzU2vAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool accepted;
    };

    // Only matched mono/mono and stereo/stereo are accepted. Mismatched widths, 5.1, and a
    // disabled output are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },         { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },      { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::stereo(), Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> "
                                                                          << c.out.getDescription();
    }
}

TEST (AudioPath, OutputDoesNotDependOnTheBlockSizes)
{
    // 1.5 s at 48 kHz, which is 72000 samples.
    const auto input = testing_support::makeNoise (2, 3 * 48000 / 2);

    auto reference = input;
    testing_support::processInBlocks (*testing_support::makePreparedProcessor(), reference, { 512 });

    const std::vector<std::vector<int>> sequences { { 1 }, { 7 }, { 64 }, randomBlockSizes (11, 512) };

    for (const auto& sizes : sequences)
    {
        auto output = input;
        // A fresh processor for each sequence, so only the block sizes differ from the reference
        // run.
        testing_support::processInBlocks (*testing_support::makePreparedProcessor(), output, sizes);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i)) << "first block size " << sizes[0];
    }
}

TEST (AudioPath, BlocksLargerThanPreparedAreProcessedInPieces)
{
    const auto input = testing_support::makeNoise (2, 48000);

    for (const bool bypassed : { false, true })
    {
        auto reference = input;
        // Prepared for at most 256 samples. The second processor then gets 4096, 1000 and 257
        // sample blocks, all over that limit, and must match the reference bit for bit in both
        // bypass states.
        auto small = testing_support::makePreparedProcessor (2, 48000.0, 256);
        small->toggleBypassState (bypassed);
        testing_support::processInBlocks (*small, reference, { 256 });

        auto output = input;
        auto large = testing_support::makePreparedProcessor (2, 48000.0, 256);
        large->toggleBypassState (bypassed);
        testing_support::processInBlocks (*large, output, { 4096, 1000, 257, randomBlockSizes (5, 9000)[0] });

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i)) << "bypass " << bypassed;

        // The meters read the oversized blocks without running outside their rings.
        EXPECT_GT (large->getPeakLevel (0), -100.0f);
        EXPECT_GT (large->getRmsLevel (1), -100.0f);
    }
}

TEST (AudioPath, ASecondPrepareWithAnotherRateAndBlockSizeKeepsWorking)
{
    auto processor = testing_support::makePreparedProcessor (2, 44100.0, 128);
    processor->toggleBypassState (true);
    auto audio = testing_support::makeNoise (2, 4410);
    testing_support::processInBlocks (*processor, audio, { 128 });

    const auto latencyAt44k = processor->getLatencySamples();

    // Calls setRateAndBufferSizeDetails before prepareToPlay, the order a JUCE host uses.
    processor->setRateAndBufferSizeDetails (96000.0, 1024);
    processor->prepareToPlay (96000.0, 1024);

    // The latency is the delay at the new rate, and the dry path follows it.
    const auto latencyAt96k = processor->getLatencySamples();
    EXPECT_NE (latencyAt96k, latencyAt44k);
    // The latency must change with the rate and exceed twice the 48 kHz figure. The bypass set
    // before the re-prepare still holds, because the output below is checked as a delayed copy.
    EXPECT_GT (latencyAt96k, 2 * latency);

    const auto input = testing_support::makeNoise (2, 96000);
    auto output = input;
    testing_support::processInBlocks (*processor, output, { 1024 });
    // 9600 samples is 100 ms at 96 kHz.
    expectDelayedCopy (input, output, 9600, latencyAt96k);
}

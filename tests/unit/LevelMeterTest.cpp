#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
juce::AudioBuffer<float> constantBlock (int samples, float value)
{
    juce::AudioBuffer<float> block (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, samples);
    return block;
}

juce::AudioBuffer<float> sine (int samples, double frequency, double rate, float amplitude)
{
    juce::AudioBuffer<float> block (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        block.setSample (0, i, v);
        block.setSample (1, i, v);
    }
    return block;
}
} // namespace

TEST (LevelMeters, ReadMinusSixtyOneBeforePrepareAndForMono)
{
    DirevezuzU2vAudioProcessor unprepared;
    EXPECT_EQ (unprepared.getPeakLevel (0), -61.0f);
    EXPECT_EQ (unprepared.getRmsLevel (1), -61.0f);

    auto mono = testing_support::makePreparedProcessor (1);
    auto audio = testing_support::makeNoise (1, 4800, 0.9f);
    testing_support::processInBlocks (*mono, audio, { 480 });

    for (int channel : { 0, 1 })
    {
        EXPECT_EQ (mono->getPeakLevel (channel), -61.0f);
        EXPECT_EQ (mono->getRmsLevel (channel), -61.0f);
    }
}

TEST (LevelMeters, PeakAttacksAtOnceAndReleasesLinearlyOverPointSevenSeconds)
{
    auto processor = testing_support::makePreparedProcessor (2, 48000.0, 960);

    auto loud = constantBlock (960, 0.5f);
    testing_support::processInBlocks (*processor, loud, { 960 });
    EXPECT_NEAR (processor->getPeakLevel (0), 20.0 * std::log10 (0.5), 1e-4);

    // Silence, polled every 20 ms of audio as the editor does: a straight fall to -100 dB in 0.7 s
    // from the first poll that saw it.
    const float start = processor->getPeakLevel (0);
    int polls = 0;

    for (int block = 0; block < 50; ++block)
    {
        auto quiet = constantBlock (960, 0.0f);
        testing_support::processInBlocks (*processor, quiet, { 960 });
        const auto reading = processor->getPeakLevel (0);
        ++polls;

        const auto elapsed = static_cast<float> (960 * block) / 48000.0f;
        const auto expected = std::max (-100.0f, start + (-100.0f - start) * elapsed / 0.7f);

        if (block == 0)
            EXPECT_NEAR (reading, start, 1e-3) << "the first silent window starts the ramp";
        else
            EXPECT_NEAR (reading, expected, 0.01f) << "after " << elapsed << " s";
    }

    EXPECT_EQ (processor->getPeakLevel (1), -100.0f);

    // A louder reading is shown at once.
    auto again = constantBlock (960, 1.0f);
    testing_support::processInBlocks (*processor, again, { 960 });
    EXPECT_NEAR (processor->getPeakLevel (0), 0.0f, 1e-4);
    EXPECT_GT (polls, 0);
}

TEST (LevelMeters, FullScaleSineReadsMinusThreeDecibelsRms)
{
    auto processor = testing_support::makePreparedProcessor();

    // The editor polls from the start; until the first poll a ring stores one sample per block.
    processor->getRmsLevel (0);
    processor->getPeakLevel (0);

    auto audio = sine (48000, 1000.0, 48000.0, 1.0f);
    testing_support::processInBlocks (*processor, audio, { 512 });

    EXPECT_NEAR (processor->getRmsLevel (0), -3.0103f, 0.01f);
    EXPECT_NEAR (processor->getRmsLevel (1), -3.0103f, 0.01f);
    EXPECT_NEAR (processor->getPeakLevel (0), 0.0f, 0.01f);
}

TEST (LevelMeters, ToggleChoosesInputOrOutputAndStoresTheTabsProperty)
{
    auto processor = testing_support::makePreparedProcessor();

    processor->toggleLevelsMeter (true, loudnessTab);
    EXPECT_TRUE (static_cast<bool> (processor->apvts.state.getProperty (IDs::levelsToggleB)));
    EXPECT_FALSE (static_cast<bool> (processor->apvts.state.getProperty (IDs::levelsToggleA)));

    processor->toggleLevelsMeter (true, processingTab);
    EXPECT_TRUE (static_cast<bool> (processor->apvts.state.getProperty (IDs::levelsToggleA)));

    // Metering the output with the editor's bypass on: the output is the input delayed by the latency,
    // so a burst at the very end of a block is not yet in the metered output.
    processor->toggleBypassState (true);
    auto settle = constantBlock (4800, 0.0f);
    testing_support::processInBlocks (*processor, settle, { 480 });

    auto burst = constantBlock (480, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 480 - 50; i < 480; ++i)
            burst.setSample (ch, i, 0.8f);

    processor->toggleLevelsMeter (true, processingTab);
    auto post = burst;
    testing_support::processInBlocks (*processor, post, { 480 });
    EXPECT_LT (processor->getPeakLevel (0), -90.0f);

    processor->toggleLevelsMeter (false, processingTab);
    auto pre = burst;
    testing_support::processInBlocks (*processor, pre, { 480 });
    EXPECT_NEAR (processor->getPeakLevel (0), 20.0f * std::log10 (0.8f), 1e-3);
}

// Readers poll while the host prepares again with new rates and block sizes and blocks run in
// between: nothing is freed under a reader. Meant for the sanitizer builds.
TEST (LevelMetersThreads, ReadersPollWhilePrepareRebuildsTheChains)
{
    auto processor = testing_support::makePreparedProcessor();
    std::atomic<bool> done { false };

    std::thread reader ([&] {
        while (! done.load())
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto peak = processor->getPeakLevel (ch);
                const auto rms = processor->getRmsLevel (ch);
                ASSERT_TRUE (std::isfinite (peak) && std::isfinite (rms));
            }

            for (int k = 0; k < 6; ++k)
                ASSERT_TRUE (std::isfinite (processor->getTolvarineProcessor().getBandGRLevel (k)));
        }
    });

    const double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0, 192000.0, 8000.0 };
    const int blocks[] = { 64, 512, 2048, 1, 4096, 333 };

    for (int round = 0; round < 12; ++round)
    {
        const auto rate = rates[round % 6];
        const auto block = blocks[round % 6];
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);

        auto audio = testing_support::makeNoise (2, block * 4);
        testing_support::processInBlocks (*processor, audio, { block });
    }

    done = true;
    reader.join();
}

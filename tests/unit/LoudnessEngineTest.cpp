#include "AllocationCounter.h"
#include "DSP/TolvarineProcessor.h"
#include "LoudnessTestSignals.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The engine's side of loudness measurement: what it hands to its meter, what it publishes, and
// how a reset asked for on another thread reaches the meter.

using namespace LoudnessTestSignals;

namespace
{
Readings publishedBy (const TolvarineProcessor& engine)
{
    return { engine.getShortTermLoudness(), engine.getMaxShortTermLoudness(), engine.getMomentaryLoudness(),
             engine.getMaxMomentaryLoudness(), engine.getIntegratedLoudness() };
}

juce::AudioBuffer<float> makeProgramme (double rate, double seconds)
{
    std::mt19937 random (128);
    juce::AudioBuffer<float> signal (2, secondsToSamples (seconds, rate));
    signal.clear();
    addNoise (signal, 0, 0, signal.getNumSamples(), -26.0, random);
    addNoise (signal, 1, 0, signal.getNumSamples() / 2, -30.0, random);
    addTone (signal, 1, signal.getNumSamples() / 3, signal.getNumSamples() / 2, 440.0, rate, -14.0);
    return signal;
}

// Runs one block of the signal through the engine in place of a host, and returns the processed
// samples, which are what the engine must have measured.
juce::AudioBuffer<float> processBlock (TolvarineProcessor& engine, const juce::AudioBuffer<float>& signal, int start,
                                       int length)
{
    juce::AudioBuffer<float> block (2, length);
    for (int ch = 0; ch < 2; ++ch)
        block.copyFrom (ch, 0, signal, ch, start, length);

    engine.processBlock (juce::dsp::AudioBlock<float> (block));
    return block;
}

constexpr int blockLengths[] = { 512, 64, 1, 1500, 333, 512, 37, 4096 };
} // namespace

TEST (LoudnessEngine, PublishesMinus61UntilItHasMeasuredABlock)
{
    const Readings unmeasured { -61.0f, -61.0f, -61.0f, -61.0f, -61.0f };

    TolvarineProcessor engine;
    EXPECT_EQ (publishedBy (engine), unmeasured);

    // A block before the first prepare passes unmeasured.
    auto signal = makeProgramme (48000.0, 0.1);
    processBlock (engine, signal, 0, 512);
    EXPECT_EQ (publishedBy (engine), unmeasured);

    engine.prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (publishedBy (engine), unmeasured);

    // Neither does a mono block.
    juce::AudioBuffer<float> mono (1, 512);
    mono.clear();
    engine.processBlock (juce::dsp::AudioBlock<float> (mono));
    EXPECT_EQ (publishedBy (engine), unmeasured);

    // The first stereo block: the meter's own "nothing measured yet".
    processBlock (engine, signal, 0, 256);
    EXPECT_EQ (publishedBy (engine), (Readings { -300.0f, -300.0f, -300.0f, -300.0f, -300.0f }));
}

// After every block the engine publishes, in the right places, the readings of a meter that has
// measured its processed output, and nothing else, at 100 readings per second. (At other rates the
// meter measures the model's output at 48 kHz, before the conversion back: RateConversionTest.)
TEST (LoudnessEngine, PublishesTheReadingsOfItsProcessedOutput)
{
    const auto rate = 48000.0;
    const auto signal = makeProgramme (rate, 3.5);

    TolvarineProcessor engine;
    engine.prepare ({ rate, 512, 2 });

    Ebu128LoudnessMeter reference;
    reference.prepareToPlay (rate, 2, 512, 100);

    int start = 0, block = 0, measured = 0;

    while (start < signal.getNumSamples())
    {
        const auto length = juce::jmin (blockLengths[static_cast<size_t> (block++) % std::size (blockLengths)],
                                        signal.getNumSamples() - start);
        const auto processed = processBlock (engine, signal, start, length);
        reference.processBlock (processed);
        start += length;

        ASSERT_EQ (publishedBy (engine), readingsOf (reference)) << "after sample " << start;
        measured += reference.getMomentaryLoudness() > -300.0f ? 1 : 0;
    }

    EXPECT_GT (measured, 0);
}

// A reset asked for between blocks is carried out before the next block is measured, never on
// the asking thread; the readings published until then stay those of the old measurement.
TEST (LoudnessEngine, AppliesAResetRequestAtTheStartOfTheNextBlock)
{
    const auto rate = 48000.0;
    const auto signal = makeProgramme (rate, 4.0);

    TolvarineProcessor engine;
    engine.prepare ({ rate, 512, 2 });
    Ebu128LoudnessMeter reference;
    reference.prepareToPlay (rate, 2, 512, 100);

    const auto resetAfter = secondsToSamples (2.0, rate) + 200;
    int start = 0;

    while (start < signal.getNumSamples())
    {
        const auto length = juce::jmin (512, signal.getNumSamples() - start);

        if (start <= resetAfter && resetAfter < start + length)
        {
            const auto before = publishedBy (engine);
            engine.resetLoudnessMeters();
            EXPECT_EQ (publishedBy (engine), before);
            reference.reset();
        }

        reference.processBlock (processBlock (engine, signal, start, length));
        start += length;

        ASSERT_EQ (publishedBy (engine), readingsOf (reference)) << "after sample " << start;
    }
}

// The editor's reset goes through the processor: it only posts a message, and the message asks
// the engine, whose next block starts the measurement afresh. From then on the published readings
// are those of a new meter that has measured the processor's output since the reset.
TEST (LoudnessEngine, TheProcessorsResetMetersReachesTheEngineThroughAMessage)
{
    const auto rate = 48000.0;
    const auto signal = makeProgramme (rate, 5.0);

    DirevezuzU2vAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);
    auto& engine = processor.getTolvarineProcessor();
    juce::MidiBuffer midi;

    const auto run = [&] (int start, int length)
    {
        juce::AudioBuffer<float> block (2, length);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, length);
        processor.processBlock (block, midi);
        return block;
    };

    // At a bin boundary: a reset keeps the meter's grid of bins, so from here on it reads as a new
    // meter does.
    const auto resetAt = secondsToSamples (3.0, rate);
    for (int start = 0; start < resetAt; start += 512)
        run (start, juce::jmin (512, resetAt - start));

    const auto before = publishedBy (engine);
    const auto requestsBefore = engine.getLoudnessResetRequests();
    ASSERT_GT (before.integrated, -70.0f);

    processor.resetMeters();
    EXPECT_EQ (engine.getLoudnessResetRequests(), requestsBefore) << "asked before the message was handled";
    processor.handleUpdateNowIfNeeded();
    EXPECT_EQ (engine.getLoudnessResetRequests(), requestsBefore + 1);
    EXPECT_EQ (publishedBy (engine), before) << "reset outside the audio thread";

    Ebu128LoudnessMeter reference;
    reference.prepareToPlay (rate, 2, 512, TolvarineProcessor::loudnessReadingsPerSecond);

    for (int start = resetAt; start < signal.getNumSamples(); start += 512)
    {
        reference.processBlock (run (start, juce::jmin (512, signal.getNumSamples() - start)));
        ASSERT_EQ (publishedBy (engine), readingsOf (reference)) << "after sample " << start;
    }

    EXPECT_GT (engine.getIntegratedLoudness(), -70.0f);
}

// Resets asked for on another thread while blocks run: the hand-over keeps the meter to one thread
// at a time (a thread sanitizer build checks this), and every published set stays consistent.
TEST (LoudnessEngineThreads, ResetsFromAnotherThreadWhileBlocksRun)
{
    const auto rate = 48000.0;
    const auto signal = makeProgramme (rate, 3.0);

    TolvarineProcessor engine;
    engine.prepare ({ rate, 512, 2 });

    std::atomic<bool> done { false };
    std::thread resetter (
        [&]
        {
            while (! done)
            {
                engine.resetLoudnessMeters();
                std::this_thread::yield();
            }
        });

    for (int start = 0; start + 512 <= signal.getNumSamples(); start += 512)
    {
        processBlock (engine, signal, start, 512);
        const auto published = publishedBy (engine);

        EXPECT_LE (published.momentary, published.maxMomentary);
        EXPECT_LE (published.shortTerm, published.maxShortTerm);
        EXPECT_TRUE (std::isfinite (published.integrated));
    }

    done = true;
    resetter.join();
}

TEST (LoudnessEngine, MeasuringAllocatesNothing)
{
    if (! TestSupport::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    const auto rate = 48000.0;
    const auto signal = makeProgramme (rate, 1.0);
    juce::AudioBuffer<float> block (2, 4096);

    TolvarineProcessor engine;
    engine.prepare ({ rate, 512, 2 });

    TestSupport::ScopedAllocationCounter counter;
    int start = 0;

    for (const auto length : blockLengths)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, length);

        if (length == 1500)
            engine.resetLoudnessMeters();

        engine.processBlock (juce::dsp::AudioBlock<float> (block).getSubBlock (0, static_cast<size_t> (length)));
        start += length;
    }

    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_GT (engine.getMaxMomentaryLoudness(), -300.0f);
}

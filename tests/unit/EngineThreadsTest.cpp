/*
 * Checks that parameter setters and meter getters called from the main thread can run while a
 * second thread calls processBlock without pause, and that the model ends up holding the values
 * set last. The audio thread feeds two sine channels block after block. The main thread sweeps
 * every setting 2000 times, then sets a final drive and codec. It waits for two more blocks before
 * stopping the audio thread and checking the model's parameters.
 */
#include "DSP/TolvarineProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// Setters called from other threads (construction, state restore) while the audio thread runs
// blocks. Suites named *ThreadSanitizer* carry the CTest label "tsan": run them in a build with
// DZ_SANITIZE=thread to have the hand-over checked for data races.
TEST (EngineThreads, SettersFromAnotherThreadWhileBlocksRun)
{
    TolvarineProcessor engine;
    engine.prepare ({ 48000.0, 256, 2 });

    std::atomic<bool> done { false };
    std::atomic<int> blocksRun { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            int n = 0;

            // Keeps processing until stopped and until at least 20 blocks have run, so the setters
            // always overlap some blocks.
            while (! done.load() || blocksRun.load() < 20)
            {
                for (int i = 0; i < 256; ++i, ++n)
                {
                    buffer.setSample (0, i, 0.3f * std::sin (0.05f * static_cast<float> (n)));
                    buffer.setSample (1, i, 0.2f * std::sin (0.11f * static_cast<float> (n)));
                }

                engine.processBlock (juce::dsp::AudioBlock<float> (buffer));
                blocksRun.fetch_add (1);

                for (int index = 0; index < 5; ++index)
                    juce::ignoreUnused (engine.getGateStatus (index));
            }
        });

    for (int round = 0; round < 2000; ++round)
    {
        // Cycles from 0 to 0.99 every 100 rounds: round 150 gives 0.5, so a drive of 17.5 dB.
        const auto fraction = static_cast<float> (round % 100) / 100.0f;
        engine.setDrive (juce::Decibels::decibelsToGain (35.0f * fraction));
        engine.setDensity (fraction);
        engine.setDetail (1.0f - fraction);
        engine.setLUFSTarget (juce::Decibels::decibelsToGain (-30.0f + 22.0f * fraction));
        engine.setOutputGain (juce::Decibels::decibelsToGain (-60.0f * fraction));
        engine.setCodec (round % 4);
        engine.setMonoBass (round % 2 == 0);

        if (round % 100 == 0)
            engine.resetLoudnessMeters();

        juce::ignoreUnused (engine.getBandGRLevel (round % 6), engine.getSyncLevel(), engine.getMomentaryLoudness());
    }

    engine.setDrive (juce::Decibels::decibelsToGain (12.0f));
    engine.setCodec (1);

    // The audio thread applies what was set last, whole.
    const auto before = blocksRun.load();
    // Waiting for two blocks ensures at least one whole block starts after the final setters.
    while (blocksRun.load() < before + 2)
        std::this_thread::yield();

    done = true;
    audio.join();

    EXPECT_EQ (engine.getModel().getParameters().drive, static_cast<double> (juce::Decibels::decibelsToGain (12.0f)));
    EXPECT_EQ (engine.getModel().getParameters().codec, 1.0);
    // The last round, 1999, is odd, so monoBass was last set false.
    EXPECT_EQ (engine.getModel().getParameters().monoBass, 0.0);
}

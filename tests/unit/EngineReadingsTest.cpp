// The engine's gain readings and gate flags as the editor sees them, with the parameters set through
// the processor: the band readings (0 to 3) and the limiter's (4) show the stage they are wired to,
// and the gate flags follow the programme's level against the freeze threshold. (The leveller's
// reading (5) is checked through a pause in OutputPathTest.)

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// A stereo programme: the sum of sines given as (frequency, peak amplitude), the same on both
// channels, continuing across blocks.
struct Tones
{
    std::vector<std::pair<double, double>> partials;
    double gain = 1.0;
    long long n = 0;

    void fill (juce::AudioBuffer<float>& block)
    {
        for (int i = 0; i < block.getNumSamples(); ++i, ++n)
        {
            double x = 0.0;

            for (const auto& [frequency, amplitude] : partials)
                x += amplitude
                     * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * static_cast<double> (n)
                                 / sampleRate);

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.setSample (ch, i, static_cast<float> (gain * x));
        }
    }
};

void run (DirevezuzU2vAudioProcessor& processor, Tones& tones, double seconds,
          const std::function<void (int elapsed)>& afterBlock = {})
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int elapsed = blockSize; elapsed <= static_cast<int> (seconds * sampleRate); elapsed += blockSize)
    {
        tones.fill (block);
        processor.processBlock (block, midi);

        if (afterBlock)
            afterBlock (elapsed);
    }
}

// All six gain readings: each is the least gain reduction over the most recent samples.
std::vector<float> readings (TolvarineProcessor& engine)
{
    std::vector<float> r;

    for (int k = 0; k < 6; ++k)
        r.push_back (engine.getBandGRLevel (k));

    return r;
}
} // namespace

//==============================================================================
// A sustained loud tone in one band: that band's reading (0 to 3) shows gain reduction, the other
// band readings stay near 0 dB.
TEST (EngineReadings, EachBandReadingShowsItsOwnBand)
{
    const struct
    {
        int band;
        double frequency;
    } cases[] { { 0, 60.0 }, { 1, 400.0 }, { 2, 2200.0 }, { 3, 9000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.frequency) + " Hz");
        auto processor = testing_support::makePreparedProcessor (2, sampleRate, blockSize);
        testing_support::setParameter (*processor, "Drive", 12.0f);
        Tones tone { { { c.frequency, 0.1 } } };
        run (*processor, tone, 6.0);

        const auto r = readings (processor->getTolvarineProcessor());

        for (int k = 0; k < 4; ++k)
        {
            if (k == c.band)
                EXPECT_LT (r[static_cast<size_t> (k)], -2.0f) << "band " << k + 1;
            else
                EXPECT_GT (r[static_cast<size_t> (k)], -0.5f) << "band " << k + 1;
        }
    }
}

// Quiet noise, then a loud burst: during the quiet stretch the look-ahead limiter's reading (4)
// stays at 0 dB; within the burst's first 20 ms, before the slower stages have caught up, it shows
// deep gain reduction. (Its reading right after prepare is left out: the limiter's divisor history
// is still filling then.)
TEST (EngineReadings, LimiterReadingShowsTheLimiterAtWork)
{
    for (const auto burst : { 1.0f, 4.0f })
    {
        SCOPED_TRACE ("burst of peak " + std::to_string (burst));
        auto processor = testing_support::makePreparedProcessor (2, sampleRate, blockSize);
        auto& engine = processor->getTolvarineProcessor();

        auto quiet = testing_support::makeNoise (2, 5 * static_cast<int> (sampleRate), 0.01f, 3);
        testing_support::processInBlocks (*processor, quiet, { blockSize });
        EXPECT_GT (readings (engine)[4], -0.1f);

        auto loud = testing_support::makeNoise (2, 2 * blockSize, burst, 4);
        testing_support::processInBlocks (*processor, loud, { blockSize });
        EXPECT_LT (readings (engine)[4], -6.0f);
    }
}

//==============================================================================
// Programme with a tone in every band, well above the freeze threshold: no gate flag is set. The
// same programme 80 dB down, far below it: the freeze gate (flag 0) and the four band gates
// (flags 1 to 4) read 1 and stay so; when the programme returns they clear.
TEST (EngineReadings, GateFlagsSetBelowTheFreezeThresholdAndClearAbove)
{
    auto processor = testing_support::makePreparedProcessor (2, sampleRate, blockSize);
    auto& engine = processor->getTolvarineProcessor();
    Tones programme { { { 110.0, 0.22 }, { 400.0, 0.15 }, { 2200.0, 0.1 }, { 9000.0, 0.09 } } };

    const auto flags = [&]
    {
        std::vector<int> f;
        for (int g = 0; g < 5; ++g)
            f.push_back (engine.getGateStatus (g));
        return f;
    };

    run (*processor, programme, 3.0);
    EXPECT_EQ (flags(), std::vector<int> (5, 0));

    // The band gates close within about 15 ms (band 1's filters ring longest); the freeze gate,
    // behind the input's band limits, within about 40 ms, and it may go out again briefly while
    // those ring out.
    programme.gain = 1.0e-4;
    int bandsSetAfter = -1, freezeSetAfter = -1;
    run (*processor, programme, 2.0,
         [&] (int elapsed)
         {
             const auto f = flags();
             const auto bandsSet = f[1] == 1 && f[2] == 1 && f[3] == 1 && f[4] == 1;

             if (bandsSet && bandsSetAfter < 0)
                 bandsSetAfter = elapsed;
             if (f[0] == 1 && freezeSetAfter < 0)
                 freezeSetAfter = elapsed;

             if (bandsSetAfter >= 0 && ! bandsSet)
                 ADD_FAILURE() << "a band gate flag cleared during the quiet stretch, after " << elapsed << " samples";
             if (elapsed > 12000 && f[0] != 1)
                 ADD_FAILURE() << "the freeze gate flag cleared during the quiet stretch, after " << elapsed
                               << " samples";
         });

    EXPECT_GE (bandsSetAfter, 0);
    EXPECT_LE (bandsSetAfter, 960);
    EXPECT_GE (freezeSetAfter, 0);
    EXPECT_LE (freezeSetAfter, 2400);

    programme.gain = 1.0;
    run (*processor, programme, 0.1);
    EXPECT_EQ (flags(), std::vector<int> (5, 0));
}

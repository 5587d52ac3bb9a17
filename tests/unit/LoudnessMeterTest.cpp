#include "AllocationCounter.h"
#include "LoudnessTestSignals.h"

#include <gtest/gtest.h>

#include <limits>

using namespace LoudnessTestSignals;

namespace
{
constexpr double rate48k = 48000.0;
constexpr int binAt48k = 480; // 10 ms at 100 readings per second

void prepare (Ebu128LoudnessMeter& meter, double rate = rate48k, int channels = 2, int blockSize = 512)
{
    meter.prepareToPlay (rate, channels, blockSize, 100);
}

std::vector<ToneSegment> repeated (const std::vector<ToneSegment>& period, int times)
{
    std::vector<ToneSegment> segments;
    for (int i = 0; i < times; ++i)
        segments.insert (segments.end(), period.begin(), period.end());
    return segments;
}
} // namespace

//==============================================================================
TEST (LoudnessMeter, FullScale997HzSineReadsZeroOnBothChannelsAndMinus3OnOne)
{
    struct Case
    {
        std::vector<double> levelsDb;
        double expected;
    };

    for (const auto& c : { Case { { 0.0, 0.0 }, 0.0 }, Case { { 0.0, silentDb }, -3.01 } })
    {
        const auto signal = makeToneSequence ({ { 10.0, c.levelsDb } }, 2, rate48k, 997.0);
        Ebu128LoudnessMeter meter;
        prepare (meter);

        double worstMomentary = 0.0, worstShortTerm = 0.0;

        measure (meter, signal, binAt48k,
                 [&] (int fed)
                 {
                     if (fed >= secondsToSamples (0.4, rate48k))
                         worstMomentary =
                             juce::jmax (worstMomentary, std::abs (meter.getMomentaryLoudness() - c.expected));
                     if (fed >= secondsToSamples (3.0, rate48k))
                         worstShortTerm =
                             juce::jmax (worstShortTerm, std::abs (meter.getShortTermLoudness() - c.expected));
                 });

        EXPECT_LE (worstMomentary, 0.01) << c.expected;
        EXPECT_LE (worstShortTerm, 0.01) << c.expected;

        // The first gating blocks still held silence, so the integrated value approaches from below.
        EXPECT_LT (meter.getIntegratedLoudness(), c.expected);
        EXPECT_NEAR (meter.getIntegratedLoudness(), c.expected, 0.1);
    }
}

//==============================================================================
// The synthetic cases of EBU Tech 3341: 1 kHz sines at the stated levels and timings, at 48 kHz.
// Each reading checked must lie within +-0.1 LU of the expected loudness.
TEST (LoudnessMeter, PassesTheSyntheticMeterTestCases)
{
    struct Case
    {
        const char* name;
        int channels;
        std::vector<ToneSegment> segments;
        double expected;
        bool checkIntegrated;
        double momentaryFrom; // seconds; negative: not checked
        double shortTermFrom;
    };

    const Case cases[] = {
        { "case 1", 2, { { 20.0, { -23.0, -23.0 } } }, -23.0, true, 1.0, 3.0 },
        { "case 2", 2, { { 20.0, { -33.0, -33.0 } } }, -33.0, true, 1.0, 3.0 },
        { "case 3",
          2,
          { { 10.0, { -36.0, -36.0 } }, { 60.0, { -23.0, -23.0 } }, { 10.0, { -36.0, -36.0 } } },
          -23.0,
          true,
          -1.0,
          -1.0 },
        { "case 4",
          2,
          { { 10.0, { -72.0, -72.0 } },
            { 10.0, { -36.0, -36.0 } },
            { 60.0, { -23.0, -23.0 } },
            { 10.0, { -36.0, -36.0 } },
            { 10.0, { -72.0, -72.0 } } },
          -23.0,
          true,
          -1.0,
          -1.0 },
        { "case 5",
          2,
          { { 20.0, { -26.0, -26.0 } }, { 20.1, { -20.0, -20.0 } }, { 20.0, { -26.0, -26.0 } } },
          -23.0,
          true,
          -1.0,
          -1.0 },
        // L, R, C, Ls, Rs: the surround channels weigh 1.41.
        { "case 6", 5, { { 20.0, { -28.0, -28.0, -24.0, -30.0, -30.0 } } }, -23.0, true, -1.0, -1.0 },
        // Every 3 s window holds 1.34 s at -20 and 1.66 s at -30: a constant short-term loudness.
        { "case 9", 2, repeated ({ { 1.34, { -20.0, -20.0 } }, { 1.66, { -30.0, -30.0 } } }, 10), -23.0, false, -1.0,
          3.0 },
        // Every 400 ms window holds 0.18 s at -20 and 0.22 s at -30: a constant momentary loudness.
        { "case 12", 2, repeated ({ { 0.18, { -20.0, -20.0 } }, { 0.22, { -30.0, -30.0 } } }, 25), -23.0, false, 1.0,
          -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto signal = makeToneSequence (c.segments, c.channels, rate48k);

        Ebu128LoudnessMeter meter;
        prepare (meter, rate48k, c.channels);

        double worstMomentary = 0.0, worstShortTerm = 0.0;

        measure (meter, signal, binAt48k,
                 [&] (int fed)
                 {
                     if (c.momentaryFrom >= 0.0 && fed >= secondsToSamples (c.momentaryFrom, rate48k))
                         worstMomentary =
                             juce::jmax (worstMomentary, std::abs (meter.getMomentaryLoudness() - c.expected));
                     if (c.shortTermFrom >= 0.0 && fed >= secondsToSamples (c.shortTermFrom, rate48k))
                         worstShortTerm =
                             juce::jmax (worstShortTerm, std::abs (meter.getShortTermLoudness() - c.expected));
                 });

        EXPECT_LE (worstMomentary, 0.1);
        EXPECT_LE (worstShortTerm, 0.1);

        if (c.checkIntegrated)
        {
            EXPECT_NEAR (meter.getIntegratedLoudness(), c.expected, 0.1);
        }
    }
}

// Case 13: the maximum momentary loudness of a 0.4 s burst must read right wherever in the
// measurement the burst starts (20 ms steps).
TEST (LoudnessMeter, CatchesTheMaximumOfAShortBurstAtEveryOffset)
{
    for (int offset = 0; offset < 20; ++offset)
    {
        const auto lead = 1.0 + 0.02 * offset;
        const auto signal = makeToneSequence (
            { { lead, { silentDb, silentDb } }, { 0.4, { -23.0, -23.0 } }, { 1.0, { silentDb, silentDb } } }, 2,
            rate48k);

        Ebu128LoudnessMeter meter;
        prepare (meter);
        measure (meter, signal, 512);

        EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), -23.0, 0.1) << "burst at " << lead << " s";
    }
}

//==============================================================================
TEST (LoudnessMeter, SettlesOnARateThatDividesTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int requested, rate, samplesPerBin;
    };

    const Case cases[] = {
        { 44100.0, 100, 100, 441 }, { 48000.0, 100, 100, 480 }, { 96000.0, 100, 100, 960 }, { 22050.0, 100, 150, 147 },
        { 22050.0, 20, 30, 735 },   { 32000.0, 25, 40, 800 },   { 48000.0, 5, 10, 4800 },   { 11025.0, 20, 10, 1102 },
    };

    for (const auto& c : cases)
    {
        Ebu128LoudnessMeter meter;
        meter.prepareToPlay (c.sampleRate, 2, 512, c.requested);
        EXPECT_EQ (meter.getRequestRate(), c.rate) << c.sampleRate << " Hz, " << c.requested << " asked";
        EXPECT_EQ (meter.getSamplesPerBin(), c.samplesPerBin) << c.sampleRate << " Hz, " << c.requested << " asked";
    }
}

TEST (LoudnessMeter, ReadsMinus300BeforeMeasurementAndForSilence)
{
    Ebu128LoudnessMeter meter;
    const Readings none { -300.0f, -300.0f, -300.0f, -300.0f, -300.0f };
    EXPECT_EQ (readingsOf (meter), none);

    prepare (meter);
    EXPECT_EQ (readingsOf (meter), none);

    juce::AudioBuffer<float> silence (2, secondsToSamples (4.0, rate48k));
    silence.clear();

    bool alwaysNone = true;
    measure (meter, silence, binAt48k, [&] (int) { alwaysNone = alwaysNone && readingsOf (meter) == none; });
    EXPECT_TRUE (alwaysNone);

    // After programme, the windowed readings fall back to -300 once their windows hold only silence;
    // the maxima and the integrated loudness keep their values.
    measure (meter, makeToneSequence ({ { 2.0, { -20.0, -20.0 } } }, 2, rate48k));

    // The windows of the first moments of silence still hold programme; later ones hold none.
    measureRange (meter, silence, 0, secondsToSamples (0.5, rate48k));
    const auto afterProgramme = readingsOf (meter);
    EXPECT_GT (afterProgramme.integrated, -21.0f);
    EXPECT_GT (afterProgramme.maxMomentary, -20.1f);

    measure (meter, silence);
    const auto afterSilence = readingsOf (meter);
    EXPECT_EQ (afterSilence.momentary, -300.0f);
    EXPECT_EQ (afterSilence.shortTerm, -300.0f);
    EXPECT_EQ (afterSilence.maxMomentary, afterProgramme.maxMomentary);
    EXPECT_EQ (afterSilence.maxShortTerm, afterProgramme.maxShortTerm);
    EXPECT_EQ (afterSilence.integrated, afterProgramme.integrated);
}

// When the programme moves from one channel to another, the held maxima must be maxima of readings
// the meter actually gave, never of a mixture of updated and not yet updated channels.
TEST (LoudnessMeter, MaximaAreTakenFromCompleteReadings)
{
    const auto signal = makeToneSequence ({ { 3.5, { silentDb, -20.0 } },
                                            { 3.5, { -20.0, silentDb } },
                                            { 3.5, { silentDb, -20.0 } },
                                            { 3.5, { -17.0, -40.0 } } },
                                          2, rate48k);
    Ebu128LoudnessMeter meter;
    prepare (meter);

    float highestMomentary = -300.0f, highestShortTerm = -300.0f;
    int mismatches = 0;

    // Blocks of one bin: every reading the meter gives is seen.
    measure (meter, signal, binAt48k,
             [&] (int)
             {
                 highestMomentary = juce::jmax (highestMomentary, meter.getMomentaryLoudness());
                 highestShortTerm = juce::jmax (highestShortTerm, meter.getShortTermLoudness());

                 if (meter.getMaximumMomentaryLoudness() != highestMomentary
                     || meter.getMaximumShortTermLoudness() != highestShortTerm)
                     ++mismatches;
             });

    EXPECT_EQ (mismatches, 0);
    EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), -20.0, 0.1);
}

//==============================================================================
class LoudnessMeterProgramme : public ::testing::Test
{
protected:
    // Noise, a tone, a level change and a gap, generated once for every test of the fixture.
    static void SetUpTestSuite()
    {
        std::mt19937 random (1770);
        programme = juce::AudioBuffer<float> (2, secondsToSamples (4.5, rate48k));
        programme.clear();

        const auto second = secondsToSamples (1.0, rate48k);
        addNoise (programme, 0, 0, 2 * second, -24.0, random);
        addNoise (programme, 1, 0, 2 * second, -30.0, random);
        addTone (programme, 0, second, 2 * second, 250.0, rate48k, -12.0);
        addTone (programme, 1, second + second / 2, second, 6000.0, rate48k, -18.0);
        addNoise (programme, 0, 3 * second + second / 2, second, -15.0, random);
        addNoise (programme, 1, 3 * second + second / 2, second, -15.0, random);
    }

    static void TearDownTestSuite() { programme.setSize (0, 0); }

    // Readings at every checkpoint (every 0.25 s and at the end) when fed in blocks of blockSize.
    static std::vector<Readings> readingsInBlocksOf (int blockSize)
    {
        Ebu128LoudnessMeter meter;
        prepare (meter);

        const auto checkpoint = secondsToSamples (0.25, rate48k);
        std::vector<Readings> readings;

        for (int start = 0; start < programme.getNumSamples(); start += checkpoint)
        {
            const auto end = juce::jmin (start + checkpoint, programme.getNumSamples());

            for (int position = start; position < end; position += blockSize)
                measureRange (meter, programme, position, juce::jmin (blockSize, end - position));

            readings.push_back (readingsOf (meter));
        }

        return readings;
    }

    static juce::AudioBuffer<float> programme;
};

juce::AudioBuffer<float> LoudnessMeterProgramme::programme;

TEST_F (LoudnessMeterProgramme, ReadingsDoNotDependOnTheBlockSize)
{
    const auto reference = readingsInBlocksOf (512);
    ASSERT_GT (reference.back().integrated, -30.0f);

    // 4800 exceeds the block size the meter was prepared for.
    for (const auto blockSize : { 1, 37, 4800, 100000 })
        EXPECT_EQ (readingsInBlocksOf (blockSize), reference) << "blocks of " << blockSize;
}

// A reset in the middle of a block (and of a bin) starts the measurement from silence: afterwards
// the meter reads exactly as a new one that heard silence up to that point of the bin.
TEST_F (LoudnessMeterProgramme, ResetInTheMiddleOfABlockStartsAfreshFromThere)
{
    const auto resetAt = secondsToSamples (1.7, rate48k) + 123; // 123 samples into a bin
    const auto blockSize = 512;

    const auto blockStart = resetAt - resetAt % blockSize;

    Ebu128LoudnessMeter resetMeter;
    prepare (resetMeter);

    for (int start = 0; start < blockStart; start += blockSize)
        measureRange (resetMeter, programme, start, blockSize);

    measureRange (resetMeter, programme, blockStart, resetAt - blockStart);
    EXPECT_GT (resetMeter.getMomentaryLoudness(), -30.0f);
    resetMeter.reset();
    EXPECT_EQ (readingsOf (resetMeter), (Readings { -300.0f, -300.0f, -300.0f, -300.0f, -300.0f }));

    Ebu128LoudnessMeter freshMeter;
    prepare (freshMeter);
    juce::AudioBuffer<float> silence (2, resetAt % binAt48k);
    silence.clear();
    measure (freshMeter, silence);

    // The rest of the block that was cut, then whole blocks.
    const auto rest = blockSize - resetAt % blockSize;
    measureRange (resetMeter, programme, resetAt, rest);
    measureRange (freshMeter, programme, resetAt, rest);
    EXPECT_EQ (readingsOf (resetMeter), readingsOf (freshMeter));

    for (int start = resetAt + rest; start < programme.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, programme.getNumSamples() - start);
        measureRange (resetMeter, programme, start, length);
        measureRange (freshMeter, programme, start, length);
        ASSERT_EQ (readingsOf (resetMeter), readingsOf (freshMeter)) << "at sample " << start + length;
    }

    EXPECT_GT (resetMeter.getIntegratedLoudness(), -30.0f);
}

// Samples that are not finite numbers are measured as silence: they change nothing else and leave
// no trace once they are out of the windows.
TEST_F (LoudnessMeterProgramme, NonFiniteSamplesAreMeasuredAsSilence)
{
    auto corrupted = programme;
    auto clean = programme;

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (int i = 0; i < 100; ++i)
        corrupted.setSample (0, 48000 + i, nan);
    corrupted.setSample (1, 96000, inf);
    corrupted.setSample (0, 120000, -inf);
    corrupted.setSample (1, 120000, nan);

    for (const auto& [ch, i] : { std::pair { 0, 120000 }, std::pair { 1, 120000 }, std::pair { 1, 96000 } })
        clean.setSample (ch, i, 0.0f);
    for (int i = 0; i < 100; ++i)
        clean.setSample (0, 48000 + i, 0.0f);

    Ebu128LoudnessMeter corruptedMeter, cleanMeter;
    prepare (corruptedMeter);
    prepare (cleanMeter);

    for (int start = 0; start < programme.getNumSamples(); start += binAt48k)
    {
        measureRange (corruptedMeter, corrupted, start, binAt48k);
        measureRange (cleanMeter, clean, start, binAt48k);
        ASSERT_EQ (readingsOf (corruptedMeter), readingsOf (cleanMeter)) << "at sample " << start + binAt48k;
    }

    EXPECT_TRUE (std::isfinite (corruptedMeter.getIntegratedLoudness()));
    EXPECT_GT (corruptedMeter.getIntegratedLoudness(), -30.0f);
}

// Samples at the very top of the float range are measured (at an absurd loudness) without driving
// the K-weighting out of range: the windowed readings recover once the burst has left them.
TEST_F (LoudnessMeterProgramme, ExtremeSamplesDoNotBreakTheMeter)
{
    juce::AudioBuffer<float> extreme (2, 20 * binAt48k);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < extreme.getNumSamples(); ++i)
            extreme.setSample (ch, i, (i % 3 == 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::max());

    const auto tone = makeToneSequence ({ { 4.0, { -20.0, -20.0 } } }, 2, rate48k);

    Ebu128LoudnessMeter hit, reference;
    prepare (hit);
    prepare (reference);

    measure (hit, extreme);
    for (const auto value : { hit.getMaximumMomentaryLoudness(), hit.getIntegratedLoudness() })
    {
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_GT (value, 600.0f);
    }

    measure (hit, tone);
    measure (reference, tone);
    EXPECT_NEAR (hit.getMomentaryLoudness(), reference.getMomentaryLoudness(), 0.01);
    EXPECT_NEAR (hit.getShortTermLoudness(), reference.getShortTermLoudness(), 0.01);

    // And a reset brings back an ordinary measurement of everything.
    hit.reset();
    reference.reset();
    measure (hit, tone);
    measure (reference, tone);
    EXPECT_NEAR (hit.getIntegratedLoudness(), reference.getIntegratedLoudness(), 0.01);
    EXPECT_NEAR (hit.getMaximumMomentaryLoudness(), reference.getMaximumMomentaryLoudness(), 0.01);
}

TEST_F (LoudnessMeterProgramme, MeasuringAndResettingAllocateNothing)
{
    if (! TestSupport::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    {
        // The counter does see allocations, both through malloc and through operator new.
        TestSupport::ScopedAllocationCounter probe;
        juce::AudioBuffer<float> buffer (2, 100);
        std::vector<double> values (100);
        EXPECT_GE (probe.getCount(), 2u);
    }

    Ebu128LoudnessMeter meter;
    prepare (meter);

    int position = 0;
    TestSupport::ScopedAllocationCounter counter;

    // Block lengths that change from block to block, longer ones than prepared for, and resets.
    for (const auto length : { 512, 1, 37, 4800, 511, 48000, 0, 2048, 100000 })
    {
        const auto usable = juce::jmin (length, programme.getNumSamples() - position);
        measureRange (meter, programme, position, usable);
        position = (position + usable) % programme.getNumSamples();

        if (length == 4800)
            meter.reset();
    }

    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_GT (meter.getMaximumMomentaryLoudness(), -30.0f);
}

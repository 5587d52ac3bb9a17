#include "Ebu128LoudnessMeter/SecondOrderIIRFilter.h"
#include "LoudnessTestSignals.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
using Coefficients = SecondOrderIIRFilter::Coefficients;

// The two K-weighting stages of ITU-R BS.1770 at 48 kHz, as published there.
constexpr Coefficients publishedShelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                        0.73248077421585 };
constexpr Coefficients publishedHighPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

SecondOrderIIRFilter makeStage (const Coefficients& c) { return SecondOrderIIRFilter (c.b0, c.b1, c.b2, c.a1, c.a2); }

Coefficients coefficientsAt (const Coefficients& published, double sampleRate)
{
    auto stage = makeStage (published);
    stage.prepareToPlay (sampleRate, 1);
    return stage.getCoefficients();
}

double gainDb (const Coefficients& c, double frequency, double sampleRate)
{
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    const auto h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

double kWeightingDb (double frequency, double sampleRate)
{
    return gainDb (coefficientsAt (publishedShelf, sampleRate), frequency, sampleRate)
           + gainDb (coefficientsAt (publishedHighPass, sampleRate), frequency, sampleRate);
}

void expectSame (const Coefficients& actual, const Coefficients& expected, double tolerance)
{
    EXPECT_NEAR (actual.b0, expected.b0, tolerance);
    EXPECT_NEAR (actual.b1, expected.b1, tolerance);
    EXPECT_NEAR (actual.b2, expected.b2, tolerance);
    EXPECT_NEAR (actual.a1, expected.a1, tolerance);
    EXPECT_NEAR (actual.a2, expected.a2, tolerance);
}
} // namespace

TEST (LoudnessFilter, UsesThePublishedPairBitForBitAt48k)
{
    expectSame (coefficientsAt (publishedShelf, 48000.0), publishedShelf, 0.0);
    expectSame (coefficientsAt (publishedHighPass, 48000.0), publishedHighPass, 0.0);
}

TEST (LoudnessFilter, RederivesThePairForOtherRates)
{
    // Bilinear designs of the same analog prototype, prewarped to the new rate.
    expectSame (coefficientsAt (publishedShelf, 44100.0),
                { 1.53084123005, -2.650979995155, 1.169079079922, -1.663655113256, 0.712595428073 }, 1.0e-11);
    expectSame (coefficientsAt (publishedHighPass, 44100.0),
                { 0.999560064543, -1.999120129085, 0.999560064543, -1.98916967363, 0.989199035787 }, 1.0e-11);

    // Whatever the rate, the weighting curve stays the published one across the audio band.
    for (const auto rate : { 32000.0, 44100.0, 88200.0, 96000.0, 192000.0 })
        for (const auto frequency : { 20.0, 40.0, 100.0, 500.0, 997.0, 2000.0, 5000.0, 10000.0, 15000.0 })
        {
            if (frequency < 0.45 * rate)
            {
                EXPECT_NEAR (kWeightingDb (frequency, rate), kWeightingDb (frequency, 48000.0), 0.01)
                    << frequency << " Hz at " << rate << " Hz";
            }
        }

    // Spot values of the curve itself: -13.3 dB at 20 Hz, +0.69 dB at 997 Hz, +4.04 dB at 10 kHz.
    EXPECT_NEAR (kWeightingDb (20.0, 48000.0), -13.275, 0.01);
    EXPECT_NEAR (kWeightingDb (997.0, 48000.0), 0.691, 0.001);
    EXPECT_NEAR (kWeightingDb (10000.0, 48000.0), 4.042, 0.01);
}

TEST (LoudnessFilter, FiltersPreparedChannelsOnlyAndResetForgetsTheHistory)
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> signal (3, 480);
    signal.clear();
    LoudnessTestSignals::addTone (signal, 0, 0, 480, 1000.0, rate, -6.0);
    LoudnessTestSignals::addTone (signal, 1, 0, 480, 1000.0, rate, -6.0);
    LoudnessTestSignals::addTone (signal, 2, 0, 480, 1000.0, rate, -6.0);

    auto unprepared = makeStage (publishedShelf);
    auto untouched = signal;
    unprepared.processBlock (untouched);

    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 480; ++i)
            ASSERT_EQ (untouched.getSample (ch, i), signal.getSample (ch, i));

    auto stage = makeStage (publishedShelf);
    stage.prepareToPlay (rate, 2);

    auto first = signal;
    stage.processBlock (first);

    // A third channel was not prepared: it passes unchanged. The prepared ones are filtered.
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (first.getSample (2, i), signal.getSample (2, i));
    EXPECT_GT (std::abs (first.getSample (0, 100) - signal.getSample (0, 100)), 1.0e-3f);

    // Without a reset the second pass starts from the first pass's history; after one it is
    // exactly a fresh start.
    auto continued = signal;
    stage.processBlock (continued);
    EXPECT_NE (continued.getSample (0, 0), first.getSample (0, 0));

    stage.reset();
    auto afterReset = signal;
    stage.processBlock (afterReset);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 480; ++i)
            ASSERT_EQ (afterReset.getSample (ch, i), first.getSample (ch, i));
}

TEST (LoudnessFilter, WritesOnlyFiniteOutputs)
{
    auto stage = makeStage (publishedShelf);
    stage.prepareToPlay (48000.0, 1);

    // The shelf lifts the top by 4 dB: the largest floats would come out beyond the float range.
    juce::AudioBuffer<float> extreme (1, 64);
    for (int i = 0; i < 64; ++i)
        extreme.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());

    stage.processBlock (extreme);

    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (std::isfinite (extreme.getSample (0, i))) << i;
}

TEST (LoudnessFilter, MeterWeightsByThePublishedCurveAtEveryRate)
{
    using namespace LoudnessTestSignals;

    // Stereo sines at -10 dBFS peak: the momentary loudness is -10.691 LUFS plus the weighting gain.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto frequency : { 40.0, 100.0, 997.0, 3000.0, 10000.0 })
        {
            const auto signal = makeToneSequence ({ { 1.0, { -10.0, -10.0 } } }, 2, rate, frequency);

            Ebu128LoudnessMeter meter;
            meter.prepareToPlay (rate, 2, 512, 100);
            measure (meter, signal);

            EXPECT_NEAR (meter.getMomentaryLoudness(), -10.691 + kWeightingDb (frequency, 48000.0), 0.01)
                << frequency << " Hz at " << rate << " Hz";
        }
    }
}

// The four-band compressor seen on a running model: the band split, the low band's Lows trim, the
// gain reduction readings of the bands and their drive, the band gates and "Gate to Zero".

#include "ModelRun.h"
#include "Spectrum.h"
#include "TestSignals.h"
#include "Tolvarine5_V0_23Vun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace
{
using ModelRun::samples;

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

// Runs a model on a sine for `seconds` and returns its four band readings at the end.
std::vector<double> bandReadingsAfter (double frequency, double amplitude, double drive, double seconds)
{
    auto model = ModelRun::makeModel (
        [&] (ModelTunables& p)
        {
            p.drive = drive;
            p.gateToZero = 1.0;
        });

    ModelRun::Sine tone { frequency, amplitude };

    for (std::size_t n = 0; n < samples (seconds); ++n)
    {
        const auto x = tone.next();
        ModelRun::step (*model, x, x);
    }

    const auto& readings = model->getOutputs().bandGainDb;
    return { readings[0], readings[1], readings[2], readings[3] };
}
} // namespace

//==============================================================================
// The four-band split as the band stage runs it (120 Hz, 880 Hz and 5.5 kHz, second-order
// Linkwitz-Riley): the bands add up to an all-pass.
TEST (BandSplit, TheFourBandsOfTheBandStageSumToAnAllPass)
{
    auto model = ModelRun::makeModel ([] (ModelTunables&) {});
    ModelRun::step (*model, 0.0, 0.0); // the first step tunes the split to its working settings

    FourBandCrossover split = model->getStates().bandStage.bandSplit;
    split.reset();

    EXPECT_EQ (split.bank.frequencies[0], 120.0);
    EXPECT_EQ (split.bank.frequencies[1], 880.0);
    EXPECT_EQ (split.bank.frequencies[2], 5500.0);

    std::vector<double> sum (std::size_t { 1 } << 16);
    double bands[4][2];

    for (std::size_t n = 0; n < sum.size(); ++n)
    {
        const auto x = n == 0 ? 1.0 : 0.0;
        split.process (x, x, bands);
        sum[n] = bands[0][0] + bands[1][0] + bands[2][0] + bands[3][0];
    }

    EXPECT_LT (TestSpectrum::largestMagnitudeDeviationFromOne (sum), 1.0e-9);
}

// The clipper's correction filter: a second-order Butterworth low-pass at 300 Hz with unity gain
// at 0 Hz, whose group delay (about 36 samples) the 38-sample ring of the low band matches.
TEST (BandStage, ClipCorrectionIsA300HzButterworthLowPass)
{
    const auto& section = Tolvarine5_V0_23Vun_P.bandStage.clipCorrection;
    FixedSectionState state {};
    std::vector<double> h (std::size_t { 1 } << 14);

    for (std::size_t n = 0; n < h.size(); ++n)
        h[n] = runFixedSection (section, state, n == 0 ? 1.0 : 0.0);

    const auto db = [&] (double f) { return TestSpectrum::magnitudeDbAt (h, f, ModelRun::sampleRate); };

    EXPECT_NEAR (db (0.0), 0.0, 1.0e-6);
    EXPECT_NEAR (db (300.0), -3.01, 0.01);
    EXPECT_NEAR (db (600.0), -12.3, 0.1); // 12 dB per octave
    EXPECT_NEAR (TestSpectrum::groupDelayAtDc (h),
                 std::sqrt (2.0) / (2.0 * TestSpectrum::pi * 300.0) * ModelRun::sampleRate, 0.1);
    EXPECT_LT (TestSpectrum::groupDelayAtDc (h), static_cast<double> (bandRingLength));
}

//==============================================================================
// A quiet 60 Hz tone (no gain reduction, no clipping) with Lows at -6, 0 and +6 dB: the low band
// follows the setting decibel for decibel once the lows follower has settled. Detail is 0 so that
// the band boost stays negligible.
TEST (BandStage, LowsMovesTheLowBandByItsOwnAmount)
{
    const auto lowBandLevel = [] (double lows)
    {
        auto model = ModelRun::makeModel (
            [&] (ModelTunables& p)
            {
                p.lows = lows;
                p.drive = 1.0;
                p.detail = 0.0;
            });

        ModelRun::Sine tone { 60.0, 0.01 };
        std::vector<double> low;

        for (std::size_t n = 0; n < samples (12.0); ++n)
        {
            const auto x = tone.next();
            ModelRun::step (*model, x, x);

            if (n >= samples (11.0))
                low.push_back (model->getInputs().bandStage.lowBand[0]);
        }

        return ModelRun::rms (low);
    };

    const auto flat = lowBandLevel (1.0);
    ASSERT_GT (flat, 0.0);
    EXPECT_NEAR (decibels (lowBandLevel (1.99526) / flat), 6.0, 0.1);
    EXPECT_NEAR (decibels (lowBandLevel (0.501187) / flat), -6.0, 0.1);
}

//==============================================================================
// A sustained loud tone in one band at a time: that band's reading shows gain reduction, the other
// three stay at 0 dB.
TEST (BandCompressor, ALoudBandShowsGainReductionOnItsOwnReadingOnly)
{
    const struct
    {
        int band;
        double frequency;
    } cases[] { { 0, 60.0 }, { 1, 400.0 }, { 2, 2200.0 }, { 3, 9000.0 } };

    for (const auto& test : cases)
    {
        const auto readings = bandReadingsAfter (test.frequency, 0.1, 4.0, 6.0);

        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE (testing::Message() << test.frequency << " Hz, band " << k + 1);

            if (k == test.band)
                EXPECT_LT (readings[static_cast<std::size_t> (k)], -2.0);
            else
                EXPECT_GT (readings[static_cast<std::size_t> (k)], -0.25);
        }
    }
}

// More drive, deeper gain reduction on the loud band.
TEST (BandCompressor, DriveDeepensTheGainReduction)
{
    const auto atDrive2 = bandReadingsAfter (2200.0, 0.1, 2.0, 6.0)[2];
    const auto atDrive4 = bandReadingsAfter (2200.0, 0.1, 4.0, 6.0)[2];
    const auto atDrive8 = bandReadingsAfter (2200.0, 0.1, 8.0, 6.0)[2];

    EXPECT_GT (atDrive2, -0.5);
    EXPECT_LT (atDrive4, atDrive2 - 1.0);
    EXPECT_LT (atDrive8, atDrive4 - 3.0);
}

//==============================================================================
// A 400 Hz tone in band 2 that rises slowly by 30 dB and falls back. The band's gate opens when
// its envelope passes 0.1 and, once open, closes only when the envelope falls below 0.1 minus the
// hysteresis of 0.07. While the gate is closed the band's gate flag reads 1.
TEST (BandGates, ABandGateOpensAndClosesWithItsHysteresis)
{
    auto model = ModelRun::makeModel ([] (ModelTunables&) {});
    const auto& signals = model->getInputs().bandGates;
    const auto& comparators = model->getStates().bandGates.gateComparator;
    const auto& flags = model->getOutputs().gateFlags;

    // Envelope of band 2 per unit amplitude of the tone, measured on a quiet stretch.
    ModelRun::Sine tone { 400.0, 0.001 };

    for (std::size_t n = 0; n < samples (0.5); ++n)
    {
        const auto x = tone.next();
        ModelRun::step (*model, x, x);
    }

    const auto envelopePerAmplitude = signals.gateEnvelope[1] / tone.amplitude;
    ASSERT_GT (envelopePerAmplitude, 0.0);

    // Ramp from an envelope of 0.005 to 0.15 and back, 10 dB per second.
    const auto lowDb = decibels (0.005 / envelopePerAmplitude);
    const auto highDb = decibels (0.15 / envelopePerAmplitude);
    const auto rampSamples = samples ((highDb - lowDb) / 10.0);
    double openedAt = -1.0, closedAt = -1.0;
    bool flagsAgree = true;

    for (std::size_t n = 0; n < 2 * rampSamples; ++n)
    {
        const auto position = n < rampSamples ? static_cast<double> (n) : static_cast<double> (2 * rampSamples - n);
        tone.amplitude =
            std::pow (10.0, (lowDb + (highDb - lowDb) * position / static_cast<double> (rampSamples)) / 20.0);
        const auto wasOpen = comparators[1] != 0;
        const auto x = tone.next();
        ModelRun::step (*model, x, x);

        if (! wasOpen && comparators[1] != 0 && openedAt < 0.0)
            openedAt = signals.gateEnvelope[1];

        if (wasOpen && comparators[1] == 0 && closedAt < 0.0)
            closedAt = signals.gateEnvelope[1];

        if (comparators[1] == 0 && flags[2] != 1)
            flagsAgree = false;
    }

    // The envelope moves by well under 0.001 per sample here.
    EXPECT_GT (openedAt, 0.1);
    EXPECT_LT (openedAt, 0.101);
    EXPECT_LE (closedAt, 0.1 - 0.07);
    EXPECT_GT (closedAt, 0.1 - 0.07 - 0.001);
    EXPECT_TRUE (flagsAgree);
}

// Programme well above the freeze threshold opens every gate; 60 dB down, below the threshold,
// every gate is closed within 10 ms (while the filters ring out a gate may still flicker open
// before that) and its flag reads 1; when the programme returns, the gates open again.
TEST (BandGates, ProgrammeBelowTheFreezeThresholdGatesEveryBand)
{
    auto model = ModelRun::makeModel ([] (ModelTunables&) {});
    const auto& flags = model->getOutputs().gateFlags;
    const auto allFlags = [&] (int value)
    {
        for (const auto flag : flags)
            if (flag != value)
                return false;

        return true;
    };

    // One tone in each band, their gate envelopes within a few dB of each other, between -17 and
    // -21 dBFS against the threshold of -30 dB.
    ModelRun::Sine tones[] { { 110.0, 0.22 }, { 400.0, 0.15 }, { 2200.0, 0.1 }, { 9000.0, 0.09 } };
    const auto run = [&] (double gain)
    {
        double x = 0.0;

        for (auto& tone : tones)
            x += tone.next();

        ModelRun::step (*model, gain * x, gain * x);
    };

    for (std::size_t n = 0; n < samples (3.0); ++n)
        run (1.0);

    if (model->getInputs().leveller.freezeEnvelope == 0.0)
        GTEST_SKIP() << "the freeze gate does not run in this build";

    EXPECT_TRUE (allFlags (0));

    std::size_t lastOpen = 0;

    for (std::size_t n = 1; n <= samples (1.0); ++n)
    {
        run (0.001);

        if (! allFlags (1))
            lastOpen = n;
    }

    EXPECT_LE (lastOpen, samples (0.010));

    std::size_t openAfter = 0;

    while (! allFlags (0) && openAfter < samples (1.0))
    {
        run (1.0);
        ++openAfter;
    }

    EXPECT_LE (openAfter, samples (0.050));
}

// A host that prepares the plug-in again mid-programme re-initialises the model. The slow level of
// the gates and the sync level start again from 0, keeping only their filters' last input, so that
// from then on they follow what a fresh model makes of the same samples; they must not carry on
// from the levels of the programme before.
TEST (BandGates, AReinitialisedModelStartsItsSlowAndSyncLevelsAfresh)
{
    // Stepped levels of pink noise with silences and near-silence (RMS levels); the model is
    // re-initialised in a silence, after a passage that set both levels.
    struct Segment
    {
        double seconds, level;
    };

    const Segment before[] { { 1.5, 0.3 }, { 0.3, 0.0 }, { 1.0, 0.05 }, { 0.5, 0.0 } };
    const Segment after[] { { 0.3, 0.0 },  { 0.5, 3.0e-4 }, { 1.0, 0.1 }, { 0.3, 0.0 },
                            { 1.0, 0.02 }, { 0.3, 3.0e-4 }, { 0.8, 0.3 } };

    const auto programme = [] (const auto& segments, unsigned seed)
    {
        std::vector<double> left, right;

        for (const auto& segment : segments)
        {
            const auto length = samples (segment.seconds);
            const auto l = TestSignals::pinkNoise (length, seed++);
            const auto r = TestSignals::pinkNoise (length, seed++);

            for (std::size_t n = 0; n < length; ++n)
            {
                left.push_back (segment.level * l[n]);
                right.push_back (segment.level * r[n]);
            }
        }

        return std::make_pair (left, right);
    };

    const auto [leftBefore, rightBefore] = programme (before, 100u);
    const auto [leftAfter, rightAfter] = programme (after, 200u);

    auto reinitialised = ModelRun::makeModel ([] (ModelTunables&) {});
    auto fresh = ModelRun::makeModel ([] (ModelTunables&) {});

    for (std::size_t n = 0; n < leftBefore.size(); ++n)
        ModelRun::step (*reinitialised, leftBefore[n], rightBefore[n]);

    const auto slowLevelBefore = reinitialised->getStates().bandGates.gateSlowLevel;
    const auto syncLevelBefore = reinitialised->getOutputs().syncLevel;
    ASSERT_GT (slowLevelBefore, 0.1);
    ASSERT_GT (syncLevelBefore, 0.4);

    reinitialised->initialize();

    // The two levels as the fresh model has them, from the same initialisation on: the filters'
    // last input before it, and the band envelopes, which carry on, leave only a small trace. The
    // gates, which compare the bands with the slow level, agree.
    double slowDifference = 0.0, syncDifference = 0.0;
    std::size_t gateDifferences = 0;

    for (std::size_t n = 0; n < leftAfter.size(); ++n)
    {
        ModelRun::step (*reinitialised, leftAfter[n], rightAfter[n]);
        ModelRun::step (*fresh, leftAfter[n], rightAfter[n]);

        const auto& a = *reinitialised;
        const auto& b = *fresh;
        slowDifference = std::max (
            slowDifference, std::fabs (a.getStates().bandGates.gateSlowLevel - b.getStates().bandGates.gateSlowLevel));
        syncDifference = std::max (syncDifference, std::fabs (a.getOutputs().syncLevel - b.getOutputs().syncLevel));

        if (! std::equal (std::begin (a.getOutputs().gateFlags), std::end (a.getOutputs().gateFlags),
                          std::begin (b.getOutputs().gateFlags)))
            ++gateDifferences;
    }

    EXPECT_LT (slowDifference, 1.0e-3 * slowLevelBefore);
    EXPECT_LT (syncDifference, 0.05);
    EXPECT_LT (gateDifferences, samples (0.01));
}

//==============================================================================
// Quiet programme, far below the freeze threshold, keeps every band gate closed. With "Gate to
// Zero" off the closed bands are steered towards -20 dB over tens of seconds; with it on their
// gains stay where they are.
TEST (BandGates, GateToZeroOffSteersClosedBandsTowardsMinus20dB)
{
    const auto readingsOver = [] (double gateToZero, std::vector<std::vector<double>>& readings)
    {
        auto model = ModelRun::makeModel ([&] (ModelTunables& p) { p.gateToZero = gateToZero; });
        ModelRun::DullNoise programme { 0.01, 2000.0, 40.0 };

        for (std::size_t n = 1; n <= samples (20.0); ++n)
        {
            const auto x = programme.next();
            ModelRun::step (*model, x, x);

            if (n % samples (5.0) == 0)
            {
                const auto& dB = model->getOutputs().bandGainDb;
                readings.push_back ({ dB[0], dB[1], dB[2], dB[3] });
            }
        }
    };

    std::vector<std::vector<double>> off, on;
    readingsOver (0.0, off);
    readingsOver (1.0, on);
    ASSERT_EQ (off.size(), 4u);
    ASSERT_EQ (on.size(), 4u);

    for (std::size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (testing::Message() << "band " << k + 1);

        // Off: from about 2 s on (when the closed gate has been held), falling all the way, on
        // its way to -20 dB after 20 s and never past it.
        EXPECT_LT (off[0][k], -0.5);

        for (std::size_t i = 1; i < off.size(); ++i)
            EXPECT_LT (off[i][k], off[i - 1][k] - 1.0);

        EXPECT_LT (off[3][k], -6.0);
        EXPECT_GT (off[3][k], -20.2);

        // On: no gain reduction at all.
        for (const auto& at : on)
            EXPECT_GT (at[k], -0.1);
    }
}

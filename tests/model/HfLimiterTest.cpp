#include "CodecChainRig.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using CodecTestSignals::amplitudeAt;
using CodecTestSignals::fs;
using CodecTestSignals::tone;

//==============================================================================
// Pre-emphasis and de-emphasis per codec choice: choices 1 and 2 cancel exactly, choice 3 keeps a
// +2 dB shelf; the detector's de-emphasis always takes the full pre-emphasis back.
TEST (HfLimiter, EmphasisAndDeEmphasisPerCodecChoice)
{
    struct Case
    {
        int codec;
        double emphasis, detector, output;
    };
    const Case cases[] {
        { 0, 0.0, 0.0, 0.0 }, { 1, 2.0, -2.0, -2.0 }, { 2, 10.0, -10.0, -10.0 }, { 3, 15.0, -15.0, -13.0 }
    };

    for (const auto& c : cases)
    {
        CodecChainRig rig;
        rig.codec = c.codec;
        rig.stepChain (0.0, 0.0);

        EXPECT_EQ (rig.codecSignals().emphasisGainDb, c.emphasis);
        EXPECT_EQ (rig.limiterState().detectorDeEmphasis.shelf.gain, c.detector);
        EXPECT_EQ (rig.limiterState().outputDeEmphasis.shelf.gain, c.output);

        // The stage's two shelves as they stand, from rest: pre-emphasis then de-emphasis.
        auto pre = rig.codecState().preEmphasis;
        auto de = rig.limiterState().outputDeEmphasis;
        pre.shelf.states[0][0] = pre.shelf.states[0][1] = 0.0;
        de.shelf.states[0][0] = de.shelf.states[0][1] = 0.0;
        const auto& k = rig.p->codecStage;
        const auto& l = rig.p->hfLimiter;

        std::vector<double> h (1u << 14);
        for (size_t n = 0; n < h.size(); ++n)
        {
            double left = n == 0 ? 1.0 : 0.0, right = 0.0;
            pre.process (left, right, c.emphasis, k.emphasisSlope, k.emphasisFrequency);
            de.process (left, right, c.output, l.deEmphasisSlope, l.deEmphasisFrequency);
            h[n] = left;
        }

        if (c.codec < 3)
        {
            // Reciprocal shelves: the pair is the identity.
            EXPECT_NEAR (h[0], 1.0, 1.0e-12) << c.codec;
            for (size_t n = 1; n < h.size(); ++n)
                ASSERT_NEAR (h[n], 0.0, 1.0e-12) << c.codec << ", sample " << n;
        }
        else
        {
            // A net high shelf: flat at 0 Hz, +2 dB at half the rate, rising in between.
            const auto db = [&] (double f) { return TestSpectrum::magnitudeDbAt (h, f, fs); };
            EXPECT_NEAR (db (0.0), 0.0, 1.0e-9);
            EXPECT_NEAR (db (24000.0), 2.0, 1.0e-6);
            double previous = db (0.0);
            for (double f = 500.0; f <= 24000.0; f += 500.0)
            {
                EXPECT_GT (db (f), previous) << f;
                previous = db (f);
            }
            EXPECT_GT (db (5000.0), 0.3);
        }
    }
}

//==============================================================================
// Without overload the level settles at its floor 1e-5, and the gain-reduction floor 1e-5 is what
// remains: the band gains are 1 / (1 + 1e-5) for both limiters, not 1 / (1 + 0.8e-5) or
// 1 / (1 + 0.65e-5).
TEST (HfLimiter, GainBelowTheThreshold)
{
    CodecChainRig rig;
    for (int n = 0; n < 24000; ++n)
    {
        const auto x = tone (8000.0, 0.5, n) + tone (15000.0, 0.5, n) + tone (1000.0, 0.5, n);
        rig.stepLimiter (x, -x);
    }

    for (int limiter = 0; limiter < 2; ++limiter)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (rig.limiterState().level[limiter][ch], 1.0e-5, 1.0e-15);
            EXPECT_NEAR (rig.limiterSignals().limiterGain[limiter][ch], 1.0 / (1.0 + 1.0e-5), 1.0e-14);
        }
    }
}

// A signal the limiters leave alone comes out with its magnitude: the low band passes the all-pass
// of both crossover points and the upper bands add back to it. It is no identity: the phase turns.
TEST (HfLimiter, PassesTheMagnitudeWhenNotLimiting)
{
    CodecChainRig rig;
    std::vector<double> h (1u << 14);

    for (size_t n = 0; n < h.size(); ++n)
    {
        const auto x = n == 0 ? 1.0e-3 : 0.0;
        rig.stepLimiter (x, x);
        h[n] = rig.limiterSignals().hfLimiterOut[0] / 1.0e-3;
    }

    // The upper bands carry at most 1e-5 less gain: 8.7e-5 dB.
    EXPECT_LT (TestSpectrum::largestMagnitudeDeviationFromOne (h), 1.0e-5);
    EXPECT_GT (std::abs (std::arg (TestSpectrum::responseAt (h, 3000.0, fs))), 0.1);
}

//==============================================================================
// A burst of high-frequency content after quiet is held down in the band it falls in; the band
// below 5.5 kHz keeps its level; once the burst is over the gains return to 1.
TEST (HfLimiter, HoldsDownABrightBurst)
{
    struct Case
    {
        double frequency, amplitude;
        int limiter;
    };

    for (const auto& c : { Case { 8000.0, 10.0, 0 }, Case { 16000.0, 10.0, 1 } })
    {
        CodecChainRig rig;
        const int quiet = 4800, burst = 2400, after = 24000;
        std::vector<double> in, out;

        for (int n = 0; n < quiet + burst + after; ++n)
        {
            const auto x =
                tone (500.0, 1.0, n) + (n >= quiet && n < quiet + burst ? tone (c.frequency, c.amplitude, n) : 0.0);
            rig.stepLimiter (x, x);
            in.push_back (x);
            out.push_back (rig.limiterSignals().hfLimiterOut[0]);

            if (n == quiet + burst - 1)
            {
                EXPECT_LT (rig.limiterSignals().limiterGain[c.limiter][0], 0.5) << c.frequency;
            }
        }

        // The last 20 ms of the burst: whole periods of 500 Hz, 8 kHz and 16 kHz.
        const auto start = static_cast<size_t> (quiet + burst - 960);
        const auto reductionDb =
            20.0 * std::log10 (amplitudeAt (out, start, 960, c.frequency) / amplitudeAt (in, start, 960, c.frequency));
        EXPECT_LT (reductionDb, -6.0) << c.frequency;
        EXPECT_NEAR (amplitudeAt (out, start, 960, 500.0), 1.0, 1.0e-3) << c.frequency;

        EXPECT_GT (rig.limiterSignals().limiterGain[c.limiter][0], 0.99) << c.frequency;
        EXPECT_GT (rig.limiterSignals().limiterGain[1 - c.limiter][0], 0.99) << c.frequency;
    }
}

// Each step the flag compares with the previous level, the hold follows the new flag and the
// level moves under the new hold. So the level stays up through a sustained overload, and in the
// very sample the flag clears the hold drops to 1 - 1/720 and the level already falls.
TEST (HfLimiter, FlagThenHoldThenLevel)
{
    CodecChainRig rig;
    double highestLevel = 0.0;

    for (int n = 0; n < 4800; ++n)
    {
        const auto x = tone (8000.0, 8.0, n);
        rig.stepLimiter (x, x);
        highestLevel = std::max (highestLevel, rig.limiterState().level[0][0]);
    }

    EXPECT_EQ (rig.limiterState().kept.flag[0][0], 1);
    EXPECT_EQ (rig.limiterState().hold[0][0], 1.0);
    EXPECT_GT (highestLevel, 1.0);
    EXPECT_EQ (rig.limiterState().level[0][0], highestLevel);

    int cleared = -1;
    for (int n = 0; n < 200 && cleared < 0; ++n)
    {
        const auto levelBefore = rig.limiterState().level[0][0];
        rig.stepLimiter (0.0, 0.0);

        if (rig.limiterState().kept.flag[0][0] == 0)
        {
            cleared = n;
            EXPECT_NEAR (rig.limiterState().hold[0][0], 1.0 - 1.0 / 720.0, 1.0e-15);
            EXPECT_LT (rig.limiterState().level[0][0], levelBefore);
        }
    }

    EXPECT_GE (cleared, 0);
}

//==============================================================================
// A bright programme through both stages for each codec choice: the content above 12 kHz is held
// down by the limiter, the four choices give different outputs, and nothing leaves bounds.
TEST (CodecChain, CodecChoicesOnABrightProgramme)
{
    const int length = 24000;
    const auto programme = [] (int n, int channel)
    {
        // A 500 Hz bed with a 14 kHz burst from 100 ms to 200 ms; the right channel is shifted.
        const auto m = n + 7 * channel;
        return tone (500.0, 1.0, m) + tone (3000.0, 0.3, m) + (n >= 4800 && n < 9600 ? tone (14000.0, 12.0, m) : 0.0);
    };

    std::vector<std::vector<double>> outputs;

    for (int codec = 0; codec < 4; ++codec)
    {
        CodecChainRig rig;
        rig.codec = codec;
        std::vector<double> in, out;
        bool finite = true;
        double largest = 0.0, largestAtTheEnd = 0.0;

        for (int n = 0; n < length; ++n)
        {
            rig.stepChain (programme (n, 0), programme (n, 1));
            in.push_back (programme (n, 0));
            out.push_back (rig.chainOut (0));
            finite = finite && std::isfinite (rig.chainOut (0)) && std::isfinite (rig.chainOut (1));
            const auto peak = std::max (std::abs (rig.chainOut (0)), std::abs (rig.chainOut (1)));
            largest = std::max (largest, peak);
            if (n >= length - 4800)
                largestAtTheEnd = std::max (largestAtTheEnd, peak);
        }

        // Bounded during the burst (input peak 13.3), and back to the bed (peak 1.3) after it.
        EXPECT_TRUE (finite) << codec;
        EXPECT_LT (largest, 20.0) << codec;
        EXPECT_LT (largestAtTheEnd, 1.6) << codec;

        // The last 20 ms of the burst. The linear parts change the 14 kHz level by less than
        // 2 dB (codec low-passes, the +2 dB net shelf of choice 3).
        const auto reductionDb =
            20.0
            * std::log10 (amplitudeAt (out, 9600 - 960, 960, 14000.0) / amplitudeAt (in, 9600 - 960, 960, 14000.0));
        EXPECT_LT (reductionDb, -6.0) << codec;

        outputs.push_back (out);
    }

    for (size_t a = 0; a < outputs.size(); ++a)
    {
        for (size_t b = a + 1; b < outputs.size(); ++b)
        {
            double difference = 0.0;
            for (size_t n = 0; n < outputs[a].size(); ++n)
                difference = std::max (difference, std::abs (outputs[a][n] - outputs[b][n]));
            EXPECT_GT (difference, 0.01) << "codec " << a << " and " << b;
        }
    }
}

// The same through the whole model: every choice runs, stays finite and sounds different.
TEST (CodecChain, CodecChoicesThroughTheModel)
{
    std::vector<std::vector<double>> outputs;

    for (int codec = 0; codec < 4; ++codec)
    {
        auto model = std::make_unique<Tolvarine4_KW3q>();
        model->initialize();
        model->getParameters().codec = codec;
        std::vector<double> out;
        bool finite = true;

        for (int n = 0; n < 24000; ++n)
        {
            const auto bright = n % 4800 < 1200 ? tone (14000.0, 0.5, n) : 0.0;
            model->getInputs().inLeft = tone (400.0, 0.2, n) + bright;
            model->getInputs().inRight = tone (600.0, 0.2, n) + bright;
            model->step();
            finite =
                finite && std::isfinite (model->getOutputs().outLeft) && std::isfinite (model->getOutputs().outRight);
            out.push_back (model->getOutputs().outLeft);
        }

        EXPECT_TRUE (finite) << codec;
        outputs.push_back (out);
    }

    for (size_t a = 0; a < outputs.size(); ++a)
    {
        for (size_t b = a + 1; b < outputs.size(); ++b)
        {
            double difference = 0.0;
            for (size_t n = 0; n < outputs[a].size(); ++n)
                difference = std::max (difference, std::abs (outputs[a][n] - outputs[b][n]));
            EXPECT_GT (difference, 1.0e-4) << "codec " << a << " and " << b;
        }
    }
}

//==============================================================================
// initialize restarts the followers, levels and holds of both stages (the roll-off one-poles with
// them) but leaves the comparator flags and the fixed filter sections as they are.
TEST (CodecChain, InitializeKeepsFlagsAndFixedSections)
{
    CodecChainRig rig;
    rig.codec = 3.0;
    rig.levellerGainTerm[0] = rig.levellerGainTerm[1] = 0.1;

    const auto& cs = rig.codecState();
    const auto& ls = rig.limiterState();

    // The onset of a loud, bright programme sets the comparators.
    for (int n = 0; n < 4800; ++n)
    {
        const auto x = tone (500.0, 1.0, n) + tone (14000.0, 12.0, n);
        rig.stepChain (x, x);

        if (n > 20 && cs.kept.agcFastRelease == 1 && ls.kept.flag[0][0] == 1 && ls.kept.flag[1][0] == 1)
            break;
    }

    ASSERT_EQ (cs.kept.agcFastRelease, 1);
    ASSERT_EQ (ls.kept.flag[0][0], 1);
    ASSERT_EQ (ls.kept.flag[1][0], 1);
    ASSERT_NE (cs.agcState, 0.0);
    ASSERT_NE (cs.rollOff[0][1], 0.0);
    const auto keptCodec = cs.kept;
    const auto keptLimiter = ls.kept;

    rig.initialize();

    EXPECT_EQ (cs.kept.agcFastRelease, 1);
    EXPECT_EQ (ls.kept.flag[0][0], 1);
    EXPECT_EQ (ls.kept.flag[1][0], 1);
    EXPECT_EQ (cs.kept.codecLowPassA[4].w1[0], keptCodec.codecLowPassA[4].w1[0]);
    EXPECT_EQ (cs.kept.agcLevelSlow, keptCodec.agcLevelSlow);
    EXPECT_EQ (ls.kept.detectorHighPass[2].w2[1], keptLimiter.detectorHighPass[2].w2[1]);
    EXPECT_EQ (ls.kept.reduction[1][0], keptLimiter.reduction[1][0]);

    EXPECT_EQ (cs.agcState, 0.0);
    EXPECT_EQ (cs.hfSideLevel, 0.0);
    EXPECT_EQ (cs.hfPeakAverage, 0.0);
    EXPECT_EQ (cs.hfPeakFollower[0], 0.0);
    EXPECT_EQ (cs.rollOff[0][1], 0.0);
    EXPECT_EQ (ls.highsSmoothed, 0.0);
    EXPECT_EQ (ls.divisor[0], 0.0);
    EXPECT_EQ (ls.level[1][0], 0.0);
    EXPECT_EQ (ls.hold[1][0], 0.0);
}

#include "CodecChainRig.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <vector>

using CodecTestSignals::fs;
using CodecTestSignals::pi;

namespace
{
struct StereoResponse
{
    std::vector<double> left, right;
};

// Feeds an impulse of the given height into the left channel (the right one too when asked) and
// records a pair of the rig's signals for every sample.
StereoResponse recordImpulse (CodecChainRig& rig, size_t length, double height, bool bothChannels,
                              const std::function<void (CodecChainRig&, double&, double&)>& read)
{
    StereoResponse r { std::vector<double> (length), std::vector<double> (length) };

    for (size_t n = 0; n < length; ++n)
    {
        const auto x = n == 0 ? height : 0.0;
        rig.stepCodec (x, bothChannels ? x : 0.0);
        read (rig, r.left[n], r.right[n]);
        r.left[n] /= height;
        r.right[n] /= height;
    }

    return r;
}

double ratioDb (const std::vector<double>& num, const std::vector<double>& den, double frequency)
{
    return 20.0
           * std::log10 (std::abs (TestSpectrum::responseAt (num, frequency, fs))
                         / std::abs (TestSpectrum::responseAt (den, frequency, fs)));
}

// |HP| of the second-order Linkwitz-Riley high-pass (a squared first-order bilinear Butterworth).
double linkwitzRiley2HighPassDb (double frequency, double crossover)
{
    const auto t = std::tan (pi * frequency / fs);
    const auto tc = std::tan (pi * crossover / fs);
    return 20.0 * std::log10 (t * t / (t * t + tc * tc));
}
} // namespace

//==============================================================================
// With the mono bass on, the low band of the 150 Hz split carries no side signal at all; what is
// left of the side below 150 Hz is the skirt of the split's high band. Above 150 Hz the side is
// kept. Measured as the side-to-mid ratio of the output for an impulse in one channel, where the
// common path (the split's all-pass and the codec low-pass) cancels.
TEST (CodecStage, MonoBassRemovesTheSideSignalBelowTheSplit)
{
    for (const auto monoBass : { 0.0, 1.0 })
    {
        CodecChainRig rig;
        rig.monoBass = monoBass;
        const auto h = recordImpulse (rig, 1u << 15, 1.0, false,
                                      [] (CodecChainRig& r, double& l, double& rr)
                                      {
                                          l = r.codecSignals().codecStageOut[0];
                                          rr = r.codecSignals().codecStageOut[1];
                                      });

        std::vector<double> mid (h.left.size()), side (h.left.size());
        for (size_t n = 0; n < mid.size(); ++n)
        {
            mid[n] = 0.5 * (h.left[n] + h.right[n]);
            side[n] = 0.5 * (h.left[n] - h.right[n]);
        }

        for (const auto f : { 20.0, 40.0, 80.0, 150.0, 300.0, 1000.0, 5000.0 })
        {
            const auto expected = monoBass > 0.5 ? linkwitzRiley2HighPassDb (f, 150.0) : 0.0;
            EXPECT_NEAR (ratioDb (side, mid, f), expected, 1.0e-3) << "mono bass " << monoBass << " at " << f << " Hz";
        }

        if (monoBass > 0.5)
        {
            EXPECT_LT (ratioDb (side, mid, 20.0), -34.0);
            // A 40 Hz tone in one channel comes out in both, each at about half its amplitude.
            EXPECT_NEAR (std::abs (TestSpectrum::responseAt (h.right, 40.0, fs)), 0.5, 0.05);
        }
        else
        {
            EXPECT_LT (std::abs (TestSpectrum::responseAt (h.right, 40.0, fs)), 1.0e-12);
        }
    }
}

//==============================================================================
// The whole part of the clamped codec value picks the low-pass (A to 17.6 kHz, B to 15.1 kHz) and
// the pre-emphasis gain; choice 0 takes neither roll-off nor shelf.
TEST (CodecStage, CodecValuePicksThePath)
{
    struct Case
    {
        double codec, index;
        int choice;
        double passEdge, stopEdge, corner;
    };
    const Case cases[] {
        { 0.0, 0.0, 0, 17500.0, 18320.0, 17600.0 },  { 1.0, 1.0, 1, 17500.0, 18320.0, 17600.0 },
        { 2.7, 2.7, 2, 17500.0, 18320.0, 17600.0 },  { 3.0, 3.0, 3, 15000.0, 16150.0, 15130.0 },
        { -1.0, 0.0, 0, 17500.0, 18320.0, 17600.0 }, { 7.0, 3.0, 3, 15000.0, 16150.0, 15130.0 },
    };
    const double emphasis[4] { 0.0, 2.0, 10.0, 15.0 };

    for (const auto& c : cases)
    {
        CodecChainRig rig;
        rig.codec = c.codec;
        bool passedThrough = true;
        const auto h = recordImpulse (rig, 1u << 14, 1.0e-9, true,
                                      [&] (CodecChainRig& r, double& l, double& rr)
                                      {
                                          const auto& sig = r.codecSignals();
                                          l = sig.agcInput[0];
                                          rr = sig.codecStageOut[0];
                                          passedThrough = passedThrough
                                                          && sig.codecStageOut[0] == sig.agcInput[0] * sig.agcGain
                                                          && sig.rollOffOut[0] == sig.agcInput[0] * sig.agcGain;
                                      });

        EXPECT_EQ (rig.codecSignals().codecIndex, c.index) << c.codec;
        EXPECT_EQ (rig.codecSignals().emphasisGainDb, emphasis[c.choice]) << c.codec;
        EXPECT_EQ (passedThrough, c.choice == 0) << c.codec;

        const auto db = [&] (double f) { return TestSpectrum::magnitudeDbAt (h.left, f, fs); };
        EXPECT_NEAR (db (0.0), -0.1, 0.002) << c.codec;
        EXPECT_NEAR (TestSpectrum::findCrossing (db, c.passEdge, c.stopEdge, -3.0103), c.corner, 10.0) << c.codec;
        EXPECT_LT (db (c.stopEdge + 200.0), -59.0) << c.codec;
    }
}

//==============================================================================
// Choice 2 adds the 220 Hz cut designed for 44.1 kHz; run at 48 kHz it lands at 239.5 Hz. The
// ratio of choice 2's path to choice 1's is that equaliser alone.
TEST (CodecStage, CodecEqualiserIsTheCutDesignedFor44100)
{
    const auto path = [] (double codec)
    {
        CodecChainRig rig;
        rig.codec = codec;
        return recordImpulse (rig, 1u << 16, 1.0, true,
                              [] (CodecChainRig& r, double& l, double& rr)
                              {
                                  l = r.codecSignals().agcInput[0];
                                  rr = r.codecSignals().agcInput[1];
                              })
            .left;
    };

    const auto withCut = path (2.0);
    const auto without = path (1.0);

    EXPECT_NEAR (ratioDb (withCut, without, 239.456), -4.0, 0.005);
    EXPECT_NEAR (ratioDb (withCut, without, 234.075), -2.0, 0.01);
    EXPECT_NEAR (ratioDb (withCut, without, 244.960), -2.0, 0.01);
    EXPECT_NEAR (ratioDb (withCut, without, 50.0), 0.0, 0.01);
    EXPECT_NEAR (ratioDb (withCut, without, 1000.0), 0.0, 0.01);
}

// The side-chain equaliser as the stage sets it up: +25 dB at 17.5 kHz, +12.5 dB 1 kHz either side
// (bandwidth at half the gain in decibels).
TEST (CodecStage, SideChainEqualiserFigures)
{
    CodecChainRig rig;
    const auto& c = rig.p->codecStage;
    auto eq = rig.codecState().sideEq;
    std::vector<double> h (1u << 14);

    for (size_t n = 0; n < h.size(); ++n)
    {
        double l = n == 0 ? 1.0 : 0.0, r = l;
        eq.process (l, r, c.designRate, c.sideEqBandwidth, c.sideEqCentre, c.sideEqGainDb);
        h[n] = l;
    }

    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 17500.0, fs), 25.0, 1.0e-6);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 16442.87, fs), 12.5, 0.01);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 18442.87, fs), 12.5, 0.01);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 1000.0, fs), 0.0, 0.01);
}

//==============================================================================
// With next to nothing above 700 Hz the roll-off coefficient sits at 0.1 and the two one-poles
// put -3 dB at about 517 Hz; strong content near 17.5 kHz opens the roll-off completely.
TEST (CodecStage, RollOffFollowsTheHighFrequencyContent)
{
    {
        CodecChainRig rig;
        rig.codec = 1.0;
        bool coefficientAtFloor = true;
        const auto h = recordImpulse (rig, 1u << 14, 1.0e-9, true,
                                      [&] (CodecChainRig& r, double& l, double& rr)
                                      {
                                          const auto& sig = r.codecSignals();
                                          l = sig.rollOffOut[0];
                                          rr = sig.agcInput[0] * sig.agcGain;
                                          coefficientAtFloor = coefficientAtFloor && sig.rollOffCoefficient[0] == 0.1
                                                               && sig.rollOffCoefficient[1] == 0.1;
                                      });
        EXPECT_TRUE (coefficientAtFloor);

        // Two one-poles y += k (x - y) in series, k = 0.1.
        const auto analyticDb = [] (double f)
        {
            const auto k = 0.1;
            const auto one = k / std::abs (1.0 - (1.0 - k) * std::polar (1.0, -2.0 * pi * f / fs));
            return 40.0 * std::log10 (one);
        };
        const auto db = [&] (double f) { return ratioDb (h.left, h.right, f); };

        for (const auto f : { 100.0, 517.0, 2000.0, 10000.0 })
            EXPECT_NEAR (db (f), analyticDb (f), 1.0e-6) << f;
        EXPECT_NEAR (TestSpectrum::findCrossing (db, 300.0, 800.0, -3.0103), 517.0, 2.0);
    }

    {
        CodecChainRig rig;
        rig.codec = 1.0;
        for (int n = 0; n < 4800; ++n)
            rig.stepCodec (CodecTestSignals::tone (17000.0, 0.5, n), CodecTestSignals::tone (17000.0, 0.5, n + 3));

        const auto& sig = rig.codecSignals();
        EXPECT_EQ (sig.rollOffCoefficient[0], 1.0);
        EXPECT_EQ (sig.rollOffCoefficient[1], 1.0);
        EXPECT_NEAR (sig.rollOffOut[0], sig.agcInput[0] * sig.agcGain, 1.0e-15);
    }
}

//==============================================================================
// The wideband gain 1 / (1 + W) follows the leveller's gain term (times 8 in music mode, 0.8
// otherwise) upwards at the mode's rate, and falls at 0.25 s while the fast detector level stands
// above the slow one, at 2 s otherwise.
TEST (CodecStage, WidebandGainControl)
{
    // Rises: one time constant of each mode gives 63 % of the target.
    struct Rise
    {
        double musicMode, target, rate;
    };
    for (const auto& c : { Rise { 1.0, 8.0 * 0.05, 0.0001389 }, Rise { 0.0, 0.8 * 0.05, 0.0005952 } })
    {
        CodecChainRig rig;
        rig.musicMode = c.musicMode;
        rig.levellerGainTerm[0] = 0.02;
        rig.levellerGainTerm[1] = 0.05;
        const auto steps = static_cast<int> (std::lround (1.0 / c.rate));
        for (int n = 0; n < steps; ++n)
            rig.stepCodec (0.0, 0.0);

        EXPECT_NEAR (rig.codecState().agcState / c.target, 1.0 - std::exp (-1.0), 1.0e-3) << c.musicMode;
    }

    // Falls from W = 1 towards a target of 0, in silence and under a steady programme.
    struct Fall
    {
        double amplitude, rate;
        bool fastRelease;
    };
    for (const auto& c : { Fall { 0.0, 1.042e-05, false }, Fall { 0.5, 8.333e-05, true } })
    {
        CodecChainRig rig;
        rig.codecState().agcState = 1.0;
        rig.stepCodec (0.0, 0.0);
        EXPECT_EQ (rig.codecSignals().agcGain, 0.5);

        const auto start = rig.codecState().agcState;
        const int steps = 10000;
        for (int n = 0; n < steps; ++n)
            rig.stepCodec (CodecTestSignals::tone (1000.0, c.amplitude, n),
                           CodecTestSignals::tone (1000.0, c.amplitude, n));

        EXPECT_EQ (rig.codecState().kept.agcFastRelease != 0, c.fastRelease);
        // The fast release needs a few samples of programme before it engages.
        EXPECT_NEAR (rig.codecState().agcState / (start * std::exp (-c.rate * steps)), 1.0, 0.02) << c.amplitude;

        // The gain of a step comes from the state the previous step left, and choice 0 passes
        // agcInput x G.
        const auto before = rig.codecState().agcState;
        rig.stepCodec (0.3, -0.2);
        const auto& sig = rig.codecSignals();
        EXPECT_EQ (sig.agcGain, 1.0 / (1.0 + before));
        EXPECT_EQ (sig.codecStageOut[0], sig.agcInput[0] * sig.agcGain);
    }
}

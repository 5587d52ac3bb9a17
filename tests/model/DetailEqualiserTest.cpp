// Input conditioning and the detail equaliser: the band limits and bass band-passes against their
// designs, and the detail and bass lifts seen on a running model.

#include "ModelRun.h"
#include "Spectrum.h"
#include "Tolvarine5_V0_23Vun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace
{
using ModelRun::sampleRate;

// The impulse response of a cascade of fixed sections, long enough for it to have died away.
template <std::size_t N>
std::vector<double> impulseResponse (const FixedSection (&sections)[N], std::size_t length = 1u << 17)
{
    FixedSectionState states[N] {};
    std::vector<double> h (length);

    for (std::size_t n = 0; n < length; ++n)
        h[n] = runFixedCascade (sections, states, n == 0 ? 1.0 : 0.0);

    return h;
}

// The frequency of the largest magnitude between low and high Hz, on a 0.25 Hz grid.
double peakFrequency (const std::vector<double>& h, double low, double high)
{
    double best = low, bestDb = -1.0e9;

    for (double f = low; f <= high; f += 0.25)
    {
        const auto db = TestSpectrum::magnitudeDbAt (h, f, sampleRate);

        if (db > bestDb)
        {
            bestDb = db;
            best = f;
        }
    }

    return best;
}
} // namespace

//==============================================================================
TEST (InputConditioning, BandLimitsFollowTheirDesigns)
{
    const auto& c = Tolvarine5_V0_23Vun_P.inputStage;
    const auto highPass = impulseResponse (c.highPass);
    const auto lowPass = impulseResponse (c.lowPass, 1u << 14);
    const auto db = [] (const std::vector<double>& h, double f)
    { return TestSpectrum::magnitudeDbAt (h, f, sampleRate); };

    // Fourth-order Butterworth high-pass, -3 dB at 25 Hz: 24 dB per octave below it.
    EXPECT_NEAR (db (highPass, 25.0), -3.01, 0.02);
    EXPECT_NEAR (db (highPass, 20.0), -8.4, 0.1);
    EXPECT_NEAR (db (highPass, 1000.0), 0.0, 1.0e-3);

    // Elliptic low-pass: -0.15 dB at 0 Hz, within the 0.15 dB ripple up to 18.5 kHz, -3 dB at
    // 18.56 kHz, and at least 80 dB down from 19.5 kHz on (the stop band starts near 19.2 kHz).
    EXPECT_NEAR (db (lowPass, 0.0), -0.15, 0.005);

    for (double f = 100.0; f <= 18500.0; f += 100.0)
    {
        EXPECT_LE (db (lowPass, f), 0.001) << f;
        EXPECT_GE (db (lowPass, f), -0.151) << f;
    }

    EXPECT_NEAR (TestSpectrum::findCrossing ([&] (double f) { return db (lowPass, f); }, 18000.0, 19000.0, -3.0),
                 18560.0, 50.0);

    for (double f = 19500.0; f < 24000.0; f += 20.0)
        EXPECT_LE (db (lowPass, f), -80.0) << f;
}

// The two bass band-passes: fourth-order Butterworth 30 to 60 Hz and 75 to 100 Hz, the second
// taken 12 dB down, and their sum as the bass band the enhancer adds.
TEST (InputConditioning, BassBandPassesPeakInTheirBandsWithTheSecond12dBDown)
{
    const auto& c = Tolvarine5_V0_23Vun_P.inputStage;
    const auto a = impulseResponse (c.bassBandPassA, 1u << 15);
    auto b = impulseResponse (c.bassBandPassB, 1u << 15);

    for (auto& v : b)
        v *= c.bassBandPassBGain;

    const auto db = [] (const std::vector<double>& h, double f)
    { return TestSpectrum::magnitudeDbAt (h, f, sampleRate); };

    const auto peakA = peakFrequency (a, 20.0, 150.0);
    const auto peakB = peakFrequency (b, 20.0, 150.0);

    EXPECT_GT (peakA, 30.0);
    EXPECT_LT (peakA, 60.0);
    EXPECT_GT (peakB, 75.0);
    EXPECT_LT (peakB, 100.0);

    // Band-pass A: unity at the geometric centre, -3 dB at its edges.
    EXPECT_NEAR (peakA, std::sqrt (30.0 * 60.0), 1.0);
    EXPECT_NEAR (db (a, peakA), 0.0, 0.01);
    EXPECT_NEAR (db (a, 30.0), -3.01, 0.05);
    EXPECT_NEAR (db (a, 60.0), -3.01, 0.05);

    // Band-pass B: 12 dB down, -3 dB from its own peak at 75 and 100 Hz.
    EXPECT_NEAR (peakB, std::sqrt (75.0 * 100.0), 1.0);
    EXPECT_NEAR (db (b, peakB), -12.0, 0.05);
    EXPECT_NEAR (db (b, 75.0) - db (b, peakB), -3.01, 0.05);
    EXPECT_NEAR (db (b, 100.0) - db (b, peakB), -3.01, 0.05);

    // Well outside the two bands the bass band is far down.
    EXPECT_LT (db (a, 300.0), -35.0);
    EXPECT_LT (db (b, 500.0), -35.0);
}

//==============================================================================
// A dull, thin programme (falling 12 dB per octave above 300 Hz and below 150 Hz) through the
// whole model, with the Detail and Tolvarine Bass settings of each case. With every gain at 1 the
// detail equaliser is an all-pass, so the lift is the power ratio from the band-limited input to
// the equaliser's output, measured after the detail follower and the gains have glided in:
// presence (2.9 to 3.4 kHz), top (15 to 17 kHz) and low (38 to 48 Hz, in the lowest detail band
// and at the centre of the bass band).
TEST (DetailEqualiser, DetailLiftsPresenceTopAndLowsOfADullProgrammeAndTheBassEnhancerItsBassBand)
{
    struct Lifts
    {
        double presence, top, low;
    };

    const auto measure = [] (double detail, double bass)
    {
        auto model = ModelRun::makeModel (
            [&] (ModelTunables& p)
            {
                p.detail = detail;
                p.tolvarineBass = bass;
            });

        ModelRun::DullNoise programme { 1.0, 300.0, 150.0 };
        const auto length = std::size_t { 1 } << 16;
        const auto settle = ModelRun::samples (14.0);
        std::vector<double> in, out;
        in.reserve (length);
        out.reserve (length);

        for (std::size_t n = 0; n < settle + length; ++n)
        {
            const auto x = programme.next();
            ModelRun::step (*model, x, x);

            if (n >= settle)
            {
                in.push_back (model->getInputs().inputStage.bandLimitedInput[0]);
                out.push_back (model->getInputs().inputStage.detailEqOut[0]);
            }
        }

        return Lifts { ModelRun::gainDb (in, out, 2900.0, 3400.0), ModelRun::gainDb (in, out, 15000.0, 17000.0),
                       ModelRun::gainDb (in, out, 38.0, 48.0) };
    };

    const auto full = measure (1.0, 0.0);
    const auto none = measure (0.0, 0.0);
    const auto fullWithBass = measure (1.0, 1.0);
    const auto noneWithBass = measure (0.0, 1.0);

    // Full detail: the gains glide towards +6 dB (the bass gain towards +8 dB). The presence band
    // has first-order edges at 2.8 and 3.5 kHz, so its centre takes only part of its gain; the top
    // band (above 13.5 kHz) and the lowest band (below 85 Hz) take most of theirs.
    EXPECT_GT (full.presence, 2.5);
    EXPECT_LT (full.presence, 6.1);
    EXPECT_GT (full.top, 4.0);
    EXPECT_LT (full.top, 6.1);
    EXPECT_GT (full.low, 4.5);
    EXPECT_LT (full.low, 6.1);

    // No detail: the caps lie below 1, so nothing is lifted, with or without the bass enhancer.
    for (const auto& lifts : { none, noneWithBass })
    {
        EXPECT_NEAR (lifts.presence, 0.0, 0.1);
        EXPECT_NEAR (lifts.top, 0.0, 0.1);
        EXPECT_NEAR (lifts.low, 0.0, 0.1);
    }

    // The bass enhancer adds its own lift at the centre of its band, on top of the detail lift,
    // and leaves the rest alone.
    EXPECT_GT (fullWithBass.low - full.low, 5.5);
    EXPECT_LT (fullWithBass.low - full.low, 8.1);
    EXPECT_NEAR (fullWithBass.presence, full.presence, 0.15);
    EXPECT_NEAR (fullWithBass.top, full.top, 0.15);
}

/*
 * Checks the filter and signal primitives one by one: the DC blocker, fixed direct-form II
 * sections, first-order filters, the section normaliser, shelving and parametric equalisers, the
 * moving average, the follower, and the stereo delay lines and FIR filters. Most tests feed an
 * impulse through a primitive with one of the two helpers below, keep the left or mono output, and
 * measure its spectrum at 48 kHz with TestSpectrum. The rest compare outputs or state directly,
 * sample by sample or bit by bit. Each stateful primitive gets its init or setUp call before its
 * first process call.
 */
#include "Primitives/DCBlocker.h"
#include "Primitives/DelayLine.h"
#include "Primitives/FilterSection.h"
#include "Primitives/FixedFilters.h"
#include "Primitives/ModelMath.h"
#include "Primitives/MovingAverage.h"
#include "Primitives/ParametricEQ.h"
#include "Primitives/ShelvingFilter.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Every spectral check in this file measures at this rate, including the parametric test that
// designs its filter for 44.1 kHz.
constexpr double fs = 48000.0;

// The impulse response of a stereo in-place process, left channel.
std::vector<double> impulseResponse (size_t length, const std::function<void (double&, double&)>& process)
{
    std::vector<double> h (length);

    for (size_t n = 0; n < length; ++n)
    {
        // Both channels get the same unit impulse at sample 0, and only the left output is
        // recorded. The closure keeps its state between calls, so one call per sample builds the
        // response.
        double left = n == 0 ? 1.0 : 0.0;
        double right = left;
        process (left, right);
        h[n] = left;
    }

    return h;
}

// The single-channel form: the closure returns its output instead of changing its arguments in
// place.
std::vector<double> monoImpulseResponse (size_t length, const std::function<double (double)>& process)
{
    std::vector<double> h (length);

    for (size_t n = 0; n < length; ++n)
        h[n] = process (n == 0 ? 1.0 : 0.0);

    return h;
}
} // namespace

//==============================================================================
TEST (DCBlocker, ConstantInputLeavesTheLowPassRippleAsResidue)
{
    DCBlocker blocker {};
    blocker.init();

    double left = 0.0, right = 0.0;
    // 200000 samples is about 4.2 s at 48 kHz, many time constants of the 4.73 Hz corner checked
    // below.
    for (int n = 0; n < 200000; ++n)
    {
        left = 1.0;
        right = -0.5;
        blocker.process (left, right);
    }

    // The blocker leaves 1 - LP, so a constant input leaves 1 minus the low-pass gain at 0 Hz. At
    // -0.1 dB that gain is 10^(-0.005) = 0.988553, which leaves 0.0114469. The right channel, at
    // -0.5, leaves half that with its sign.
    const auto residue = 1.0 - std::pow (10.0, -0.1 / 20.0);
    EXPECT_NEAR (left, residue, 1.0e-7);
    EXPECT_NEAR (right, -0.5 * residue, 1.0e-7);
    EXPECT_NEAR (residue, 0.0114469, 1.0e-7);
}

TEST (DCBlocker, CornerAndFlatnessOfTheResponse)
{
    DCBlocker blocker {};
    blocker.init();
    // 2^18 samples, since the response near a 4.73 Hz corner dies away slowly.
    const auto h = impulseResponse (1u << 18, [&] (double& l, double& r) { blocker.process (l, r); });
    const auto db = [&] (double f) { return TestSpectrum::magnitudeDbAt (h, f, fs); };

    // -3.0103 dB is the half-power point, searched for between 1 and 6 Hz.
    EXPECT_NEAR (TestSpectrum::findCrossing (db, 1.0, 6.0, -3.0103), 4.73, 0.02);

    // Above 50 Hz the low-pass is at least 60 dB down, so 1 - LP stays within 20 log10 (1 +- 0.001):
    // +-0.0087 dB, reached near half the rate.
    for (double f = 50.0; f < 24000.0; f *= 1.05)
        EXPECT_LE (std::abs (db (f)), 0.0087) << "at " << f << " Hz";
    // Just below half the rate the deviation almost reaches the bound, so the bound is tight as
    // well as met.
    EXPECT_GT (std::abs (db (23979.0)), 0.0086);
}

TEST (DCBlocker, InitRestartsFromRest)
{
    DCBlocker a {}, b {};
    a.init();
    b.init();

    for (int n = 0; n < 1000; ++n)
    {
        // Drives a with a sine and a constant so that it carries non-zero state into the second
        // init.
        double l = std::sin (0.01 * n), r = 1.0;
        a.process (l, r);
    }

    a.init();

    for (int n = 0; n < 100; ++n)
    {
        // a, re-initialised, and b, fresh, get identical inputs. Exact equality on every sample
        // holds only if init clears all of a's state.
        double la = 0.3 * n, ra = -0.1, lb = 0.3 * n, rb = -0.1;
        a.process (la, ra);
        b.process (lb, rb);
        ASSERT_EQ (la, lb);
        ASSERT_EQ (ra, rb);
    }
}

//==============================================================================
// The stages' fixed sections run in direct form II with the gain at the input. Figures of two
// designs of the input band limits, checked through that form.
TEST (FixedSections, ButterworthHighPassAt25Hz)
{
    // Two second-order sections make the fourth order. Their last three figures, (1, -2, 1), put a
    // double zero at 0 Hz in each section. At 20 Hz a Butterworth high-pass at 25 Hz gives 10
    // log10 (1 + 1.25^8) = 10 log10 (6.96), which is 8.43 dB down.
    const FixedSection sections[2] {
        { 0.998746566040561, -1.997487784180136, 0.9974984799821083, 1.0, -2.0, 1.0 },
        { 0.9969830607607734, -1.9939607830634483, 0.9939714599796451, 1.0, -2.0, 1.0 },
    };
    FixedSectionState states[2] {};
    // 2^16 samples leaves room for the slow ringing near 25 Hz.
    const auto h = monoImpulseResponse (1u << 16, [&] (double x) { return runFixedCascade (sections, states, x); });

    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 20.0, fs), -8.426, 0.002);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 25.0, fs), -3.01, 0.01);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 1000.0, fs), 0.0, 1.0e-4);
}

TEST (FixedSections, EllipticLowPassAt18500Hz)
{
    // Numerators (1, b1, 1).
    const FixedSection sections[5] {
        { 1.0866921493581536, 1.4123845374204467, 0.9188822784347058, 1.0, 1.6546594281967386, 1.0 },
        { 1.3595218336520551, 1.2204753796257357, 0.7998596636306058, 1.0, 1.7351419839055646, 1.0 },
        { 2.0317132353279104, 0.7819057368539563, 0.5363107685438552, 1.0, 1.8627423421402398, 1.0 },
        { 5.94711213562006, 0.060962876363912344, 0.10556372439661091, 1.0, 1.9808206224859757, 1.0 },
        { 0.006846270612524199, 1.4940507970687333, 0.9780379807615335, 1.0, 1.6196477659218813, 1.0 },
    };
    FixedSectionState states[5] {};
    const auto h = monoImpulseResponse (1u << 14, [&] (double x) { return runFixedCascade (sections, states, x); });

    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 10000.0, fs), -0.046, 0.002);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 19500.0, fs), -87.4, 0.1);
}

TEST (FixedSections, FirstOrderFiltersAndAllPass)
{
    // A 500 Hz bilinear low-pass and the matching high-pass; the all-pass keeps every magnitude.
    const auto k = std::tan (TestSpectrum::pi * 500.0 / fs);
    // k = tan (pi fc / fs) prewarps the bilinear design so that the -3 dB point lands exactly on
    // 500 Hz: k = 0.032737, the low-pass gain is 0.0317 and the pole is 0.9366.
    const OnePole lowPass { k / (1.0 + k), (1.0 - k) / (1.0 + k) };
    const OnePole highPass { 1.0 / (1.0 + k), (1.0 - k) / (1.0 + k) };

    // Both lambdas capture w1 by reference, so it is zeroed between them so that the high-pass
    // also starts from rest.
    double w1 = 0.0;
    const auto lp = monoImpulseResponse (1u << 14, [&] (double x) { return runOnePoleLowPass (lowPass, w1, x); });
    w1 = 0.0;
    const auto hp = monoImpulseResponse (1u << 14, [&] (double x) { return runOnePoleHighPass (highPass, w1, x); });
    double s = 0.0;
    // The all-pass keeps its own state s. Its deviation from unit magnitude at every frequency
    // must stay below 1e-12.
    const auto ap = monoImpulseResponse (1u << 14, [&] (double x) { return runAllPass (0.2, s, x); });

    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (lp, 0.0, fs), 0.0, 1.0e-9);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (lp, 500.0, fs), -3.0103, 1.0e-3);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (hp, 500.0, fs), -3.0103, 1.0e-3);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (hp, 24000.0, fs), 0.0, 1.0e-9);
    EXPECT_LT (TestSpectrum::largestMagnitudeDeviationFromOne (ap), 1.0e-12);
}

//==============================================================================
TEST (FilterSection, NormalisesACopyOfTheCoefficients)
{
    // The same section scaled by a0 = 2: filtering with it must not change the caller's arrays and
    // must equal the monic section, however often it is called.
    const double b[3] { 0.4, 0.2, 0.1 };
    // Dividing everything by a0 = 2 gives b = (0.2, 0.1, 0.05) and a1, a2 = (-0.3, 0.1), the monic
    // figures on the next line.
    const double a[3] { 2.0, -0.6, 0.2 };
    const SectionCoefficients monic { 0.2, 0.1, 0.05, -0.3, 0.1 };

    // Two state values per channel. The same array is passed as input and output state, so
    // filterSection updates it in place across calls.
    double states[4] {};
    double reference[2][2] {};

    for (int n = 0; n < 50; ++n)
    {
        // A unit impulse on the first channel at sample 0 and a negative one on the second at
        // sample 1, so the two channels differ.
        const double x[2] { n == 0 ? 1.0 : 0.0, n == 1 ? -1.0 : 0.0 };
        double y[2];
        filterSection (b, a, x, states, y, states);

        EXPECT_DOUBLE_EQ (y[0], runSection (monic, reference[0], x[0]));
        EXPECT_DOUBLE_EQ (y[1], runSection (monic, reference[1], x[1]));
    }

    // After 50 calls the caller's a0 is still 2, which shows that the division was made on a copy.
    EXPECT_EQ (b[0], 0.4);
    EXPECT_EQ (a[0], 2.0);
}

//==============================================================================
TEST (ShelvingFilter, HighShelfOfTheEmphasisFigures)
{
    DeEmph shelf {};
    shelf.init();
    const auto h =
        impulseResponse (1u << 14, [&] (double& l, double& r) { shelf.process (l, r, 15.0, 0.0085, 19000.0); });

    const std::pair<double, double> figures[] {
        { 1000.0, 1.12 }, { 3000.0, 4.44 }, { 5000.0, 6.01 }, { 10000.0, 7.14 }, { 19000.0, 7.50 }
    };

    for (const auto& [frequency, expectedDb] : figures)
        EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, frequency, fs), expectedDb, 0.006) << "at " << frequency << " Hz";

    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 0.0, fs), 0.0, 1.0e-9);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 24000.0, fs), 15.0, 1.0e-6);
}

TEST (ShelvingFilter, ShelvesOfOppositeGainAreReciprocal)
{
    for (const auto gain : { 2.0, 10.0, 15.0 })
    {
        DeEmph up {}, down {};
        up.init();
        down.init();
        const auto h = impulseResponse (1u << 14,
                                        [&] (double& l, double& r)
                                        {
                                            // The same samples pass through the +gain shelf and
                                            // then the -gain shelf. Reciprocal designs give back
                                            // the bare impulse, 1 and then zeros, to 1e-12.
                                            up.process (l, r, gain, 0.0085, 19000.0);
                                            down.process (l, r, -gain, 0.0085, 19000.0);
                                        });

        EXPECT_NEAR (h[0], 1.0, 1.0e-12) << gain;
        for (size_t n = 1; n < h.size(); ++n)
            ASSERT_NEAR (h[n], 0.0, 1.0e-12) << gain << " dB, sample " << n;
    }
}

TEST (ShelvingFilter, LowShelfAndZeroGain)
{
    // A 0 dB shelf passes the signal for any slope and frequency.
    for (const auto type : { 1.0, 2.0 })
    {
        ShelvingFilter shelf {};
        // Gain 0 dB with slope 1.5 and 37 Hz, for types 1 and 2. The output must equal the input
        // to 1e-15 on every sample.
        shelf.setUp (fs, 0.0, 1.5, 37.0, type);
        const auto h = impulseResponse (64, [&] (double& l, double& r) { shelf.process (l, r); });
        EXPECT_NEAR (h[0], 1.0, 1.0e-15);
        for (size_t n = 1; n < h.size(); ++n)
            EXPECT_NEAR (h[n], 0.0, 1.0e-15);
    }

    ShelvingFilter low {};
    low.setUp (fs, 6.0, 1.0, 200.0, ShelvingFilter::lowShelf);
    const auto h = impulseResponse (1u << 15, [&] (double& l, double& r) { low.process (l, r); });
    // The low shelf takes its full 6 dB at 0 Hz and falls to 0 dB at half the rate.
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 0.0, fs), 6.0, 1.0e-9);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 24000.0, fs), 0.0, 1.0e-9);
}

TEST (ShelvingFilter, DeEmphasisRedesignsOnlyWhenASettingChanges)
{
    DeEmph shelf {};
    shelf.init();

    double l = 0.0, r = 0.0;
    // The first call sees new settings and designs, so b0 moves away from 1.
    shelf.process (l, r, 10.0, 0.0085, 19000.0);
    // The designed coefficient is read through the public shelf member, so the test can plant a
    // marker value in it.
    const auto designed = shelf.shelf.b0;
    EXPECT_NE (designed, 1.0);

    // Same settings: no redesign pending, coefficients untouched.
    shelf.shelf.b0 = 1234.5;
    shelf.process (l, r, 10.0, 0.0085, 19000.0);
    EXPECT_EQ (shelf.shelf.b0, 1234.5);

    // A changed setting redesigns before that sample is filtered.
    shelf.process (l, r, 2.0, 0.0085, 19000.0);
    // A new gain of 2 dB redesigns on this very call: b0 differs from the marker and from the 10
    // dB design.
    EXPECT_NE (shelf.shelf.b0, 1234.5);
    EXPECT_NE (shelf.shelf.b0, designed);
}

//==============================================================================
TEST (ParametricEQ, PeakGainAndBandwidthAtHalfTheGain)
{
    ParametricEQ eq {};
    // setUp and process get the same settings, so no redesign happens while the response is being
    // recorded.
    eq.setUp (fs, 2000.0, 17500.0, 25.0);
    const auto h =
        impulseResponse (1u << 15, [&] (double& l, double& r) { eq.process (l, r, fs, 2000.0, 17500.0, 25.0); });

    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 17500.0, fs), 25.0, 1.0e-6);
    // The half-gain points are 2000 Hz apart, 16442.87 and 18442.87, and not symmetric about 17500
    // Hz.
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 16442.87, fs), 12.5, 0.01);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 18442.87, fs), 12.5, 0.01);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 0.0, fs), 0.0, 1.0e-9);
}

TEST (ParametricEQ, CodecCutDesignedFor44100RunAt48000)
{
    // Set up as a pass-through, then given its settings with the first sample.
    ParametricEQ eq {};
    // Gain 0 makes this a pass-through until process supplies 220 Hz and -4 dB. Those settings
    // were designed for 44.1 kHz but are run at 48 kHz, so the centre moves to 220 × 48000 / 44100
    // = 239.456 Hz.
    eq.setUp (44100.0, 10.0, 0.0, 0.0);
    const auto h =
        impulseResponse (1u << 18, [&] (double& l, double& r) { eq.process (l, r, 44100.0, 10.0, 220.0, -4.0); });

    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 239.456, fs), -4.0, 0.005);
    // The half-gain points are 10.885 Hz apart, which is the 10 Hz width scaled by 48000 / 44100.
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 234.075, fs), -2.0, 0.01);
    EXPECT_NEAR (TestSpectrum::magnitudeDbAt (h, 244.960, fs), -2.0, 0.01);
}

TEST (ParametricEQ, DesignEdgeCases)
{
    double num[3], den[3];

    // Gain 0, and a gain too small to move the half gain off unity: pass-through.
    for (const auto gain : { 0.0, 1.0e-17 })
    {
        designParamEQ (gain, 0.3, 0.1, num, den);
        EXPECT_EQ (num[0], 1.0);
        EXPECT_EQ (num[1], 0.0);
        EXPECT_EQ (num[2], 0.0);
        EXPECT_EQ (den[1], 0.0);
        EXPECT_EQ (den[2], 0.0);
    }

    // Centre 0 or 1: a first-order shelf section.
    for (const auto centre : { 0.0, 1.0 })
    {
        designParamEQ (6.0, centre, 0.1, num, den);
        EXPECT_EQ (num[2], 0.0);
        EXPECT_EQ (den[2], 0.0);
        // A non-zero first-order numerator term shows that this section is a shelf and not a
        // pass-through.
        EXPECT_NE (num[1], 0.0);
    }
}

//==============================================================================
TEST (MovingAverage, WeightsAndForgettingFactor)
{
    MovingAverage average {};
    average.init (1.0);
    // With lambda 1 the weights are equal, so the outputs are the plain running means: 1, then (1
    // + 2) / 2, then (1 + 2 + 3) / 3.
    EXPECT_DOUBLE_EQ (average.process (1.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ (average.process (2.0, 1.0), 1.5);
    EXPECT_DOUBLE_EQ (average.process (3.0, 1.0), 2.0);

    // lambda below 1: the weight tends to 1 / (1 - lambda), the average to a constant input.
    MovingAverage forgetting {};
    forgetting.init (0.99);
    double y = 0.0;
    for (int n = 0; n < 5000; ++n)
        y = forgetting.process (n < 10 ? 100.0 : 2.0, 0.99);
    // The weight follows weight = lambda × weight + 1, which converges to 1 / (1 - 0.99) = 100.
    // The ten early samples of 100 have faded by 0.99^4990, which is about e^-50.
    EXPECT_NEAR (forgetting.weight, 100.0, 1.0e-6);
    EXPECT_NEAR (y, 2.0, 1.0e-9);

    // A new lambda keeps the weight and the mean.
    const auto weight = forgetting.weight;
    forgetting.process (2.0, 0.5);
    // Switching lambda to 0.5 applies it to the weight already held: 0.5 × 100 + 1 = 51.
    EXPECT_DOUBLE_EQ (forgetting.weight, 0.5 * weight + 1.0);
}

TEST (Follower, ReachesSixtyThreePercentAfterOneTimeConstant)
{
    for (const auto rate : { 1.0e-3, 1.0e-4, 1.0e-5 })
    {
        double s = 0.0;
        // After 1/rate steps of (1 - rate) the remaining gap is close to e^-1. For rate 1e-3 the
        // error is 0.999^1000 - e^-1, about 1.8e-4, which is inside the tolerance.
        const auto steps = static_cast<int> (std::lround (1.0 / rate));
        for (int n = 0; n < steps; ++n)
            ModelMath::follow (s, 1.0, rate, rate);

        EXPECT_NEAR (s, 1.0 - std::exp (-1.0), 1.0e-3) << rate;
    }

    // Up and down rates act separately.
    double rising = 0.0, falling = 1.0;
    // An up rate of 0.5 moves the state halfway from 0 to 1. A down rate of 0.25 moves it a
    // quarter of the way from 1 to 0.
    ModelMath::follow (rising, 1.0, 0.5, 0.0);
    ModelMath::follow (falling, 0.0, 0.0, 0.25);
    EXPECT_DOUBLE_EQ (rising, 0.5);
    EXPECT_DOUBLE_EQ (falling, 0.75);

    // At the target the 1e-9 floor of the up part still moves the state, unless it is 0.
    double settled = 0.0;
    ModelMath::follow (settled, 0.0, 1.0, 1.0);
    EXPECT_DOUBLE_EQ (settled, 1.0e-9);
    settled = 0.0;
    // The fifth argument sets the floor. Passing 0 leaves a state that is already at its target
    // unchanged.
    ModelMath::follow (settled, 0.0, 1.0, 1.0, 0.0);
    EXPECT_EQ (settled, 0.0);
}

TEST (DelayLine, RingsPassAnImpulseAfterTheirLength)
{
    const auto delayOf = [] (auto& ring)
    {
        for (int n = 0; n < 1000; ++n)
        {
            // The output is read before each push, so n counts the pushes already made. The
            // impulse appears after exactly as many pushes as the ring's length, and -1 means it
            // never appeared within 1000.
            if (ring.outputLeft() == 1.0 && ring.outputRight() == -1.0)
                return n;

            ring.push (n == 0 ? 1.0 : 0.0, n == 0 ? -1.0 : 0.0);
        }
        return -1;
    };

    StereoDelayLine<38> ringA {};
    StereoDelayLine<202> clipperDelay {};
    StereoDelayLine<83> limiterDelay {};
    EXPECT_EQ (delayOf (ringA), 38);
    EXPECT_EQ (delayOf (clipperDelay), 202);
    EXPECT_EQ (delayOf (limiterDelay), 83);
}

TEST (DelayLine, FirFilterAppliesItsTapsNewestFirstToEachChannel)
{
    // Left output reads the taps newest first, so sample n gives taps[n]. The right impulse at
    // sample 2 gives -taps[n - 2].
    const StereoPair taps[5] { bothLanes (0.5), bothLanes (-0.25), bothLanes (0.125), bothLanes (2.0), bothLanes (1.0) };
    StereoFirFilter<5> fir {};

    // An impulse on the left, a negative one two samples later on the right.
    std::vector<double> left, right;
    for (int n = 0; n < 12; ++n)
    {
        const auto y = fir.process (taps, stereoPair (n == 0 ? 1.0 : 0.0, n == 2 ? -1.0 : 0.0));
        left.push_back (y[0]);
        right.push_back (y[1]);
    }

    for (int n = 0; n < 12; ++n)
    {
        EXPECT_EQ (left[static_cast<size_t> (n)], n < 5 ? taps[n][0] : 0.0);
        EXPECT_EQ (right[static_cast<size_t> (n)], n >= 2 && n < 7 ? -taps[n - 2][1] : 0.0);
    }

    // A constant input gives the sum of the taps once the history is full.
    for (int n = 0; n < 10; ++n)
        fir.process (taps, stereoPair (1.0, -2.0));
    const auto y = fir.process (taps, stereoPair (1.0, -2.0));
    // The taps sum to 0.5 - 0.25 + 0.125 + 2 + 1 = 3.375. The right input of -2 gives -6.75.
    EXPECT_DOUBLE_EQ (y[0], 3.375);
    EXPECT_DOUBLE_EQ (y[1], -6.75);
}

// processHeld reuses the previous sum only while the whole history holds one value: it must give
// the bits process gives, through holds shorter and longer than the filter, changes of sign of
// zero and a NaN.
TEST (DelayLine, HeldFirGivesTheSameBitsAsTheFullSum)
{
    constexpr std::size_t length = 7;
    StereoPair taps[length];
    for (std::size_t k = 0; k < length; ++k)
        taps[k] = bothLanes (0.1 * static_cast<double> (k + 1) - 0.3);

    // Held values and how many samples each is held (left, right).
    struct Hold
    {
        double left, right;
        int samples;
    };
    // Holds of 20 and 30 samples are longer than the 7 taps, and holds of 3 and 1 are shorter.
    // Some steps change only one lane. The two {0.5, 0.25} holds in a row make one 7-sample run.
    const Hold holds[] { { 1.0, 1.0, 20 },  { 1.0, 2.0, 3 },   { 0.0, 0.0, 9 },  { -0.0, 0.0, 8 },
                         { 0.5, -0.0, 7 },  { 0.5, 0.25, 6 },  { 0.5, 0.25, 1 }, { std::nan (""), 1.0, 12 },
                         { 3.0, 1.0, 30 },  { 3.0, 1.0, 2 } };

    StereoFirFilter<length> full {}, held {};
    int n = 0;

    for (const auto& hold : holds)
    {
        for (int i = 0; i < hold.samples; ++i, ++n)
        {
            const auto x = stereoPair (hold.left, hold.right);
            const auto expected = full.process (taps, x);
            const auto actual = held.processHeld (taps, x);
            // Comparing bits tells -0.0 from 0.0 and a NaN from another NaN, which an equality
            // test on doubles would not.
            ASSERT_TRUE (sameBits (actual, expected)) << "sample " << n;
        }
    }
}

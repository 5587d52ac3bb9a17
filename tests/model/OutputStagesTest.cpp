// Tests of the last stages of the signal model: the low-frequency clipper's and the limiter's FIR
// tap sets, the clipper and loudness-target gain, the look-ahead limiter's ceiling and stereo gain,
// the leveller's modes and freeze gate, and whole-model properties of the output.

#include "Spectrum.h"
#include "StageBench.h"
#include "TestSignals.h"
#include "Tolvarine5_V0_23Vun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The sample rate behind every conversion between hertz and bins and between seconds and samples:
// for example, 0.298 s is 14304 samples.
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

// The Kaiser recipe, computed independently with the standard library's Bessel function.
std::vector<double> kaiserReference (std::size_t taps, double cutoff, double beta)
{
    std::vector<double> h (taps);
    // The window's centre: for 203 taps middle is 101, so r runs from -1 to +1 and the end taps
    // get a window of I0(0)/I0(beta), which is 1/I0(beta).
    const auto middle = static_cast<double> (taps - 1) / 2.0;
    double sum = 0.0;

    for (std::size_t n = 0; n < taps; ++n)
    {
        const auto t = static_cast<double> (n) - middle;
        const auto r = t / middle;
        const auto window = std::cyl_bessel_i (0.0, beta * std::sqrt (1.0 - r * r)) / std::cyl_bessel_i (0.0, beta);
        // A cutoff of zero or below makes the ideal response 1, leaving the bare Kaiser window
        // (the divisor case). Otherwise it is a sinc low-pass, whose value at t = 0 is its limit
        // 2·cutoff/fs, so nothing divides by zero.
        const auto ideal =
            cutoff <= 0.0 ? 1.0 : (t == 0.0 ? 2.0 * cutoff / fs : std::sin (2.0 * pi * cutoff / fs * t) / (pi * t));
        h[n] = window * ideal;
        sum += h[n];
    }

    // Normalising to a DC gain of exactly 1 is what lets the test demand a tap sum of 1 to within
    // 1e-14.
    for (auto& v : h)
        v /= sum;

    return h;
}

template <std::size_t N>
std::vector<double> asVector (const FirTaps<N>& taps)
{
    // Copies the fixed-size tap array into a vector, so that tap sets of different lengths fit one
    // TapCase.
    return { std::begin (taps.h), std::end (taps.h) };
}

// The largest gain of h from `from` Hz to half the rate, read from a finely zero-padded FFT.
double stopBandPeakDb (const std::vector<double>& h, double from)
{
    // Padding to 65536 points puts bins 48000/65536 ≈ 0.73 Hz apart, fine enough to catch narrow
    // side-lobe peaks. h must be no longer than 65536 taps.
    std::vector<double> padded (1 << 16, 0.0);
    std::copy (h.begin(), h.end(), padded.begin());
    const auto spectrum = TestSpectrum::fft (padded);
    double peak = 0.0;

    // Bins 0 to N/2 inclusive span DC to Nyquist, and bin k sits at k·fs/N Hz. For from = 1300 Hz,
    // the first bin counted is k = 1775, at about 1300.05 Hz.
    for (std::size_t k = 0; k <= padded.size() / 2; ++k)
        if (static_cast<double> (k) * fs / static_cast<double> (padded.size()) >= from)
            peak = std::max (peak, std::abs (spectrum[k]));

    // The taps sum to 1, so this peak in dB is measured against the pass-band gain.
    return 20.0 * std::log10 (peak);
}

struct TapCase
{
    const char* name;
    std::vector<double> taps;
    std::vector<double> reference;
    // Each index is stored as a double next to its value and cast back to an index when it is
    // checked.
    double anchors[4][2]; // index, value given with the design
    double anchorTolerance;
    // Frequency and expected gain pairs, each checked to within 0.05 dB.
    std::vector<std::pair<double, double>> response; // Hz, dB
    // The stop band starts at stopBandFrom Hz, and its highest point must stay below stopBandDb.
    double stopBandFrom, stopBandDb;
};
} // namespace

//==============================================================================
TEST (OutputFirTaps, FollowTheKaiserRecipeWithTheStatedResponses)
{
    const ModelTunables& p = Tolvarine5_V0_23Vun_P;

    // Two cases are 203-tap windowed-sinc low-passes at 400 and 800 Hz with beta 11.2; the third
    // is a 103-tap bare Kaiser window with beta 11.945.
    const TapCase cases[] = {
        { "lfSplitFir",
          asVector (p.lfClipper.lfSplitFir),
          kaiserReference (203, 400.0, 11.2),
          { { 0, -1.6035525530685905e-06 },
            { 1, -1.2305182755629817e-06 },
            { 100, 0.01866514977651648 },
            { 101, 0.01868350178320385 } },
          1.0e-5,
          { { 100.0, -0.29 }, { 184.0, -1.0 }, { 313.6, -3.0 }, { 434.7, -6.02 }, { 738.0, -20.0 } },
          1300.0,
          -108.5 },
        { "lfExcessFir",
          asVector (p.lfClipper.lfExcessFir),
          kaiserReference (203, 800.0, 11.2),
          { { 0, -1.5585341026395882e-06 },
            { 1, -1.09794963826943e-06 },
            { 100, 0.0332629094048353 },
            { 101, 0.03334130736918904 } },
          1.0e-5,
          { { 252.0, -0.1 }, { 490.0, -1.0 }, { 660.6, -3.0 }, { 800.1, -6.02 }, { 1122.0, -20.0 } },
          1700.0,
          -111.0 },
        { "divisorFir",
          asVector (p.outputLimiter.divisorFir),
          kaiserReference (103, 0.0, 11.945),
          { { 0, 1.6351829227607266e-06 },
            { 1, 3.111823999029557e-06 },
            { 50, 0.027274138269007746 },
            { 51, 0.027334190666062137 } },
          2.0e-6,
          { { 446.0, -3.0 } },
          2000.0,
          -92.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto size = c.taps.size();
        double sum = 0.0;

        for (std::size_t n = 0; n < size; ++n)
        {
            // Agreement to 1e-13 allows rounding only: the stored taps must follow the recipe, not
            // just resemble it.
            EXPECT_NEAR (c.taps[n], c.reference[n], 1.0e-13) << n;
            // Exact mirror symmetry means linear phase, with a delay of (N-1)/2 samples: 101 for
            // 203 taps, 51 for 103.
            EXPECT_EQ (c.taps[n], c.taps[size - 1 - n]) << n;
            sum += c.taps[n];
        }

        // A DC gain of 1, so a constant passes through unchanged.
        EXPECT_NEAR (sum, 1.0, 1.0e-14);

        // Spot checks at both ends and at the centre against the values that came with the design;
        // the tolerance is looser than the reference check.
        for (const auto& [index, value] : c.anchors)
            EXPECT_NEAR (c.taps[static_cast<std::size_t> (index)], value, c.anchorTolerance) << index;

        // For example, lfSplitFir must be at -6.02 dB, half amplitude, at 434.7 Hz.
        for (const auto& [frequency, db] : c.response)
            EXPECT_NEAR (TestSpectrum::magnitudeDbAt (c.taps, frequency, fs), db, 0.05) << frequency << " Hz";

        EXPECT_LT (stopBandPeakDb (c.taps, c.stopBandFrom), c.stopBandDb);
    }

    // The smoothing bell is positive throughout, with a spread of about 14.1 samples.
    const auto bell = asVector (p.outputLimiter.divisorFir);
    // The taps sum to 1, so they act as weights, and sum h[n]·(n−51)² is the bell's variance about
    // its centre tap 51, which is (103−1)/2.
    double variance = 0.0;

    for (std::size_t n = 0; n < bell.size(); ++n)
    {
        EXPECT_GT (bell[n], 0.0);
        variance += bell[n] * (static_cast<double> (n) - 51.0) * (static_cast<double> (n) - 51.0);
    }

    // A spread of 14.1 samples is about 0.29 ms at 48 kHz.
    EXPECT_NEAR (std::sqrt (variance), 14.1, 0.1);
}

//==============================================================================
namespace
{
// The clipper stage fed a stereo input; returns its output, left and right.
struct ClipperRun
{
    std::vector<double> left, right, gain; // output and the stage gain of each sample
};

// Initialises the stage on every call, so one bench can be reused for several tones. Each sample
// is written into the slot the clipper reads, then the stage steps and then updates.
ClipperRun runClipper (StageBench& b, const std::vector<double>& inLeft, const std::vector<double>& inRight)
{
    lfClipperInit (b.p, b.s, b.x, b.y);
    ClipperRun run { std::vector<double> (inLeft.size()), std::vector<double> (inLeft.size()),
                     std::vector<double> (inLeft.size()) };

    for (std::size_t n = 0; n < inLeft.size(); ++n)
    {
        b.s.widebandCompressor.widebandCompressorOut[0] = inLeft[n];
        b.s.widebandCompressor.widebandCompressorOut[1] = inRight[n];
        lfClipperStep (b.p, b.s, b.x, b.y);
        lfClipperUpdate (b.p, b.s, b.x, b.y);
        run.left[n] = b.s.lfClipper.lfClipperOut[0];
        run.right[n] = b.s.lfClipper.lfClipperOut[1];
        // The gain is recorded per sample because targetGain glides, so output checks use the gain
        // of the same sample.
        run.gain[n] = 4.67735 * b.x.lfClipper.targetGain;
    }

    return run;
}

std::vector<double> sine (std::size_t length, double frequency, double amplitude)
{
    std::vector<double> x (length);
    for (std::size_t n = 0; n < length; ++n)
        x[n] = amplitude * std::sin (2.0 * pi * frequency * static_cast<double> (n) / fs);
    return x;
}
} // namespace

TEST (LowFrequencyClipper, BelowTheClipLevelIsAPureDelayOf202SamplesTimesTheTargetGain)
{
    StageBench b;
    // This is set before copyTunables, so the block-signal copy of the loudness target picks it
    // up.
    b.p.lufsTarget = 0.316228;
    b.copyTunables();

    auto left = TestSignals::whiteNoise (24000, 1);
    auto right = TestSignals::whiteNoise (24000, 2);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        // Scaling to 0.05 keeps the noise below the clip level, where the stage should be linear.
        left[n] *= 0.05;
        right[n] *= 0.05;
    }

    lfClipperInit (b.p, b.s, b.x, b.y);
    // This must come after init and after copyTunables, which set noiseValue from the random
    // value; nothing in the loop resets it.
    b.s.inputStage.noiseValue = 0.0; // no anti-denormal offset: the stage is exactly linear here

    for (std::size_t n = 0; n < left.size(); ++n)
    {
        b.s.widebandCompressor.widebandCompressorOut[0] = left[n];
        b.s.widebandCompressor.widebandCompressorOut[1] = right[n];
        lfClipperStep (b.p, b.s, b.x, b.y);
        lfClipperUpdate (b.p, b.s, b.x, b.y);

        const auto gain = 4.67735 * b.x.lfClipper.targetGain;
        // The first 202 outputs are zero, since the delay starts empty.
        const auto expectedLeft = n >= 202 ? left[n - 202] * gain : 0.0;
        const auto expectedRight = n >= 202 ? right[n - 202] * gain : 0.0;
        ASSERT_NEAR (b.s.lfClipper.lfClipperOut[0], expectedLeft, 1.0e-15) << n;
        ASSERT_NEAR (b.s.lfClipper.lfClipperOut[1], expectedRight, 1.0e-15) << n;
    }
}

TEST (LowFrequencyClipper, ClipsOnlyTheLowPartOfTheSpectrum)
{
    StageBench b;
    b.copyTunables();
    const std::size_t length = 48000;

    // A 5 kHz tone far above the clip level passes untouched apart from delay and gain.
    {
        const auto tone = sine (length, 5000.0, 0.5);
        const auto run = runClipper (b, tone, tone);

        // Checks start after the 202-sample delay; the tolerance scales with the gain.
        for (std::size_t n = 202; n < length; ++n)
            ASSERT_NEAR (run.left[n], tone[n - 202] * run.gain[n], 1.0e-5 * run.gain[n]) << n;
    }

    // A 50 Hz tone of 0.5 comes out with its peaks held near 0.1 (what the 800 Hz smoothing of
    // the excess lets through stays within a few per cent).
    {
        const auto tone = sine (length, 50.0, 0.5);
        const auto run = runClipper (b, tone, tone);
        // The peak is divided by the last sample's gain to bring it back to the input's scale,
        // where the clip level is about 0.1.
        const auto peak = TestSignals::samplePeak (run.left, length - 4800) / run.gain.back();
        EXPECT_GT (peak, 0.1);
        EXPECT_LT (peak, 0.12);
    }
}

TEST (LowFrequencyClipper, TargetGainGlidesToTheTargetOrInDualMonoToHalfTheSensitivity)
{
    struct Case
    {
        double dualMono, lufsTarget, expected;
    };

    // In dual-mono mode the target is half the smoothed sensitivity (0.8 here), whatever the
    // loudness target says.
    const Case cases[] = { { 0.0, 0.316228, 0.316228 }, { 0.0, 0.1, 0.1 }, { 1.0, 0.316228, 0.4 }, { 1.0, 0.1, 0.4 } };

    for (const auto& c : cases)
    {
        StageBench b;
        b.p.dualMonoMode = c.dualMono;
        b.p.lufsTarget = c.lufsTarget;
        b.copyTunables();
        // This is set after copyTunables; in dual-mono mode the expected target is 0.8 / 2 = 0.4.
        b.x.leveller.lufsDriveSmoothed = 0.8;
        lfClipperInit (b.p, b.s, b.x, b.y);

        // After one time constant (0.298 s) 63 % of the way, then settled.
        const auto timeConstant = static_cast<int> (std::lround (0.298 * fs));

        for (int n = 0; n < timeConstant; ++n)
        {
            lfClipperStep (b.p, b.s, b.x, b.y);
            lfClipperUpdate (b.p, b.s, b.x, b.y);
        }

        // A first-order glide starting from zero reaches 1 − e^-1 ≈ 0.632 of its target after one
        // time constant.
        EXPECT_NEAR (b.x.lfClipper.targetGain / c.expected, 1.0 - std::exp (-1.0), 0.002);

        // Six more seconds is about 20 time constants, leaving a residue near e^-20 ≈ 2e-9, well
        // inside 1e-6.
        for (int n = 0; n < 6 * 48000; ++n)
        {
            lfClipperStep (b.p, b.s, b.x, b.y);
            lfClipperUpdate (b.p, b.s, b.x, b.y);
        }

        EXPECT_NEAR (b.x.lfClipper.targetGain, c.expected, 1.0e-6);
    }
}

//==============================================================================
namespace
{
// The limiter stage and the output samples fed a stereo input at the clipper's output.
struct LimiterRun
{
    std::vector<double> left, right, filteredLeft, filteredRight, divisorLeft, divisorRight, stereoGain;
};

// Copies the tunables on every sample, so settings placed on b.p after the bench was built, such
// as truePeak and outputGain, take effect. The per-sample order is limiter step, output stage,
// then limiter update.
LimiterRun runLimiter (StageBench& b, const std::vector<double>& inLeft, const std::vector<double>& inRight)
{
    outputLimiterInit (b.p, b.s, b.x, b.y);
    const auto length = inLeft.size();
    LimiterRun run;

    for (auto* v : { &run.left, &run.right, &run.filteredLeft, &run.filteredRight, &run.divisorLeft, &run.divisorRight,
                     &run.stereoGain })
        v->resize (length);

    for (std::size_t n = 0; n < length; ++n)
    {
        b.copyTunables();
        b.s.lfClipper.lfClipperOut[0] = inLeft[n];
        b.s.lfClipper.lfClipperOut[1] = inRight[n];
        outputLimiterStep (b.p, b.s, b.x, b.y);
        outputStageStep (b.p, b.s, b.x, b.y);
        outputLimiterUpdate (b.p, b.s, b.x, b.y);

        run.left[n] = b.y.outLeft;
        run.right[n] = b.y.outRight;
        run.filteredLeft[n] = b.s.outputLimiter.outputFilterOut[0];
        run.filteredRight[n] = b.s.outputLimiter.outputFilterOut[1];
        run.divisorLeft[n] = b.s.outputLimiter.limiterDivisor[0];
        run.divisorRight[n] = b.s.outputLimiter.limiterDivisor[1];
        run.stereoGain[n] = b.s.outputLimiter.stereoGain;
    }

    return run;
}

// Takes x by value and scales it so its sample peak equals peak. An all-zero x has a zero peak and
// gives a non-finite scale.
std::vector<double> scaledToPeak (std::vector<double> x, double peak)
{
    const auto scale = peak / TestSignals::samplePeak (x);
    for (auto& v : x)
        v *= scale;
    return x;
}

// The peak estimate at which the limiter starts to act, at the output filter's output.
constexpr double limiterThreshold = 1.0 / 6.53131;
} // namespace

TEST (OutputLimiter, BelowTheThresholdOutputIsTheFilteredSignalDelayedBy83Samples)
{
    StageBench b;
    // 0.891251 is -1 dB, and 0.5 is -6 dB of output gain.
    b.p.truePeak = 0.891251;
    b.p.outputGain = 0.5;

    // Pink noise peaking at 0.3 of the threshold, so the limiter should never act.
    const auto left = scaledToPeak (TestSignals::pinkNoise (24000, 3), 0.3 * limiterThreshold);
    const auto right = scaledToPeak (TestSignals::pinkNoise (24000, 4), 0.3 * limiterThreshold);
    const auto run = runLimiter (b, left, right);
    // The product is about 2.639, the expected gain from the filter's output to the output
    // samples.
    const auto scale = 6.53131 * 0.906776 * 0.891251 * 0.5;

    // The output delay line starts empty, so the first 83 samples are exactly zero.
    for (std::size_t n = 0; n < 83; ++n)
        ASSERT_EQ (run.left[n], 0.0) << n;

    for (std::size_t n = 103; n < left.size(); ++n)
    {
        // A divisor of 1 means no gain reduction.
        ASSERT_NEAR (run.divisorLeft[n], 1.0, 1.0e-14) << n;
        ASSERT_NEAR (run.left[n], run.filteredLeft[n - 83] * scale, 1.0e-12) << n;
        ASSERT_NEAR (run.right[n], run.filteredRight[n - 83] * scale, 1.0e-12) << n;
    }
}

// Noise, clicks, sweeps and bursts up to 30 dB above the threshold, for each true-peak setting
// and output gain: no output sample above the ceiling by more than 0.1 dB, from the first sample
// after initialisation on.
TEST (OutputLimiter, NoSampleExceedsTheCeilingByMoreThanATenthOfADecibel)
{
    const std::size_t length = 24000;

    struct Programme
    {
        const char* name;
        std::vector<double> left, right;
    };

    // The channels differ in each programme: other seeds, other click spacings, opposite sweep
    // directions.
    const std::vector<Programme> programmes {
        { "white noise", TestSignals::whiteNoise (length, 5), TestSignals::whiteNoise (length, 6) },
        { "pink noise", TestSignals::pinkNoise (length, 7), TestSignals::pinkNoise (length, 8) },
        { "clicks", TestSignals::clicks (length, 2400), TestSignals::clicks (length, 1700) },
        { "sweep", TestSignals::sweep (length, 20.0, 20000.0, fs), TestSignals::sweep (length, 20000.0, 20.0, fs) },
        { "bursts", TestSignals::bursts (length, 480, 4320, 9), TestSignals::bursts (length, 960, 2400, 10) },
    };

    double worstDb = -100.0, worstTruePeakDb = -100.0;

    for (const auto& programme : programmes)
    {
        // 5 programmes × 4 levels × 3 true-peak settings × 2 output gains make 120 runs.
        for (const auto overDb : { 0.0, 10.0, 20.0, 30.0 })
        {
            // For example, 20 dB over gives a peak of 10 × 0.15311 ≈ 1.531.
            const auto peak = limiterThreshold * std::pow (10.0, overDb / 20.0);
            const auto left = scaledToPeak (programme.left, peak);
            const auto right = scaledToPeak (programme.right, peak);

            for (const auto truePeakDb : { -3.0, -1.0, 0.0 })
            {
                for (const auto outputDb : { 0.0, -6.0 })
                {
                    // A fresh bench for each run, so no limiter state carries over from one case
                    // to the next.
                    StageBench b;
                    b.p.truePeak = std::pow (10.0, truePeakDb / 20.0);
                    b.p.outputGain = std::pow (10.0, outputDb / 20.0);
                    const auto run = runLimiter (b, left, right);

                    // For example, at -1 dB true peak and 0 dB output, the ceiling is 0.906776 ×
                    // 0.891251 ≈ 0.808.
                    const auto ceiling = 0.906776 * b.p.truePeak * b.p.outputGain;
                    const auto outPeak =
                        std::max (TestSignals::samplePeak (run.left), TestSignals::samplePeak (run.right));
                    // A limit of 0.1 dB allows a factor of about 1.0116 over the ceiling.
                    const auto overCeilingDb = TestSignals::toDb (outPeak / ceiling);
                    worstDb = std::max (worstDb, overCeilingDb);

                    // Between the samples the signal may rise a little higher: the 0.85 dB between
                    // the ceiling and the true-peak setting covers most of it (the worst case is
                    // white noise, with its energy up to 19 kHz, about 0.3 dB over the setting).
                    if (truePeakDb == -1.0 && outputDb == 0.0)
                    {
                        const auto tp = std::max (TestSignals::truePeak (run.left), TestSignals::truePeak (run.right));
                        const auto overSettingDb = TestSignals::toDb (tp / b.p.truePeak);
                        worstTruePeakDb = std::max (worstTruePeakDb, overSettingDb);
                        // True peak is checked for only one setting and output gain, with a margin
                        // of 0.5 dB.
                        EXPECT_LE (overSettingDb, 0.5) << programme.name << ", " << overDb << " dB over";
                    }

                    EXPECT_LE (overCeilingDb, 0.1) << programme.name << ", " << overDb << " dB over, true peak "
                                                   << truePeakDb << ", output " << outputDb;
                }
            }
        }
    }

    // The worst margins are written into the test report even when every check passes.
    RecordProperty ("worstSamplePeakOverCeilingDb", std::to_string (worstDb));
    RecordProperty ("worstTruePeakOverSettingDb", std::to_string (worstTruePeakDb));
}

TEST (OutputLimiter, StereoGainTurnsNearlyMonoProgrammeDownBy3Decibels)
{
    // Five seconds of noise at half the threshold, so the limiter's divisor plays no part.
    const auto noise = scaledToPeak (TestSignals::pinkNoise (5 * 48000, 11), 0.5 * limiterThreshold);
    std::vector<double> inverted (noise.size());
    std::transform (noise.begin(), noise.end(), inverted.begin(), [] (double v) { return -v; });

    StageBench mono;
    // Identical channels give a stereo gain near 0.707, which is -3 dB.
    EXPECT_NEAR (runLimiter (mono, noise, noise).stereoGain.back(), 0.707, 0.01);

    StageBench opposite;
    // Channels of opposite polarity leave the stereo gain at 1.
    EXPECT_NEAR (runLimiter (opposite, noise, inverted).stereoGain.back(), 1.0, 1.0e-6);
}

//==============================================================================
namespace
{
// The leveller stage alone, fed the same stereo programme as its main input and as the freeze
// gate's band-limited input, with the density terms of the default settings.
struct LevellerBench : StageBench
{
    LevellerBench()
    {
        // Set before levellerInit, so initialisation sees these density values.
        s.inputStage.densityTerm = 0.5;
        s.bandStage.densityTrim = 0.8;
        levellerInit (p, s, x, y);
    }

    // Copies the tunables on every step, so a change to p, such as switching music mode, takes
    // effect on the next sample.
    void step (double left, double right) noexcept
    {
        copyTunables();
        // One sample feeds the main input, the de-emphasis input and the freeze gate's
        // band-limited input alike.
        s.hfLimiter.hfLimiterOut[0] = s.hfLimiter.deEmphasisOut[0] = s.inputStage.bandLimitedInput[0] = left;
        s.hfLimiter.hfLimiterOut[1] = s.hfLimiter.deEmphasisOut[1] = s.inputStage.bandLimitedInput[1] = right;
        levellerFeedbackStep (p, s, x, y);
        levellerStep (p, s, x, y);
        levellerUpdate (p, s, x, y);
        // Advancing the random value gives the next step's copyTunables a new anti-denormal
        // offset.
        x.random.advance();
    }

    // The leveller meter's reading: the gain of the slow divisor in dB.
    double readingDb() const noexcept { return 20.0 * std::log10 (1.0 / s.leveller.levellerDivisor); }
};
} // namespace

TEST (Leveller, FreezeGateHoldsTheSlowGainThroughAPauseAndReactsWithinMilliseconds)
{
    LevellerBench b;
    const auto left = TestSignals::pinkNoise (22 * 48000, 12);
    const auto right = TestSignals::pinkNoise (22 * 48000, 13);
    // 20 s of programme and 20 s of pause; the noise runs to 22 s, which leaves programme for
    // reopening the gate.
    const std::size_t programme = 20 * 48000, pause = 20 * 48000, tenMs = 480;

    for (std::size_t n = 0; n < programme; ++n)
        b.step (0.1 * left[n], 0.1 * right[n]);

    // After 20 s of programme the gate must be open.
    ASSERT_EQ (b.s.leveller.freezeFlag, 1.0);
    ASSERT_GT (b.s.leveller.freezeEnvelope, 0.1);
    const auto readingBefore = b.readingDb();
    double longAverageHeld = 0.0;
    // Below -1 dB, the gain is far enough from 0 dB that a drift during the pause would show.
    ASSERT_LT (readingBefore, -1.0); // the leveller has work to do

    double lowest = readingBefore, highest = readingBefore;

    for (std::size_t n = 0; n < pause; ++n)
    {
        b.step (0.0, 0.0);
        lowest = std::min (lowest, b.readingDb());
        highest = std::max (highest, b.readingDb());

        // Within 10 ms the gate finds no programme (the freeze-gate lamp lights) and stays so; the
        // long average then stands still.
        if (n == tenMs)
            longAverageHeld = b.s.leveller.longAverage;

        // From 10 ms on, the gate must stay closed for every remaining sample of the pause.
        if (n >= tenMs)
        {
            ASSERT_LE (b.s.leveller.freezeEnvelope, 0.1) << n;
            ASSERT_EQ (b.s.leveller.freezeFlag, 0.0) << n;
        }
    }

    // Through 20 s of silence the reading may move less than 0.01 dB in either direction.
    EXPECT_LT (highest - readingBefore, 0.01);
    EXPECT_LT (readingBefore - lowest, 0.01);
    // The long average must not change once the gate has closed.
    EXPECT_NEAR (b.s.leveller.longAverage, longAverageHeld, 1.0e-12);

    // Programme again: the gate opens within 10 ms.
    for (std::size_t n = 0; n < tenMs; ++n)
        b.step (0.1 * left[programme + n], 0.1 * right[programme + n]);

    // After 10 ms of programme the gate is open again.
    EXPECT_GT (b.s.leveller.freezeEnvelope, 0.1);
    EXPECT_EQ (b.s.leveller.freezeFlag, 1.0);
}

TEST (Leveller, MusicModeMovesTheLiftWithoutChangingTheOutput)
{
    LevellerBench music, speech;
    const auto left = TestSignals::pinkNoise (3 * 48000, 14);
    const auto right = TestSignals::pinkNoise (3 * 48000, 15);

    for (std::size_t n = 0; n < left.size(); ++n)
    {
        music.step (0.1 * left[n], 0.1 * right[n]);
        speech.step (0.1 * left[n], 0.1 * right[n]);
    }

    // Only the final step runs in speech mode; copyTunables carries the change into it.
    speech.p.musicMode = 0.0;
    music.step (0.1, -0.1);
    speech.step (0.1, -0.1);

    for (int ch = 0; ch < 2; ++ch)
    {
        // The outputs agree to 1e-12, while the cores differ by exactly 1.5 dB, a factor of about
        // 1.1885.
        EXPECT_NEAR (speech.s.leveller.levellerOut[ch] / music.s.leveller.levellerOut[ch], 1.0, 1.0e-12);
        EXPECT_NEAR (TestSignals::toDb (music.s.leveller.levellerCore[ch] / speech.s.leveller.levellerCore[ch]), 1.5,
                     1.0e-9);
    }
}

TEST (Leveller, DualMonoModeParksTheDivisorAtItsFloor)
{
    LevellerBench b;
    // copyTunables passes this on each step through y.levellerGainDb.
    b.p.dualMonoMode = 1.0;
    const auto left = TestSignals::pinkNoise (10 * 48000, 16);
    const auto right = TestSignals::pinkNoise (10 * 48000, 17);

    for (std::size_t n = 0; n < left.size(); ++n)
        b.step (0.3 * left[n], 0.3 * right[n]);

    // The floor is 10^0.004 ≈ 1.00925, a reading of -0.08 dB.
    EXPECT_NEAR (b.s.leveller.levellerDivisor, std::pow (10.0, 0.004), 1.0e-6);
}

//==============================================================================
namespace
{
// Feeds both channels the same output and core samples, holds the divisor constant and returns the
// left channel.
std::vector<double> runCompressor (StageBench& b, const std::vector<double>& out, const std::vector<double>& core,
                                   double divisor)
{
    widebandCompressorInit (b.p, b.s, b.x, b.y);
    std::vector<double> result (out.size());

    for (std::size_t n = 0; n < out.size(); ++n)
    {
        b.copyTunables();
        b.s.leveller.levellerOut[0] = b.s.leveller.levellerOut[1] = out[n];
        b.s.leveller.levellerCore[0] = b.s.leveller.levellerCore[1] = core[n];
        b.s.leveller.levellerDivisor = divisor;
        widebandCompressorStep (b.p, b.s, b.x, b.y);
        widebandCompressorUpdate (b.p, b.s, b.x, b.y);
        result[n] = b.s.widebandCompressor.widebandCompressorOut[0];
    }

    return result;
}
} // namespace

TEST (WidebandCompressor, MusicModeHasNoEffectAndDualMonoTakesTheLevellerCoreAlone)
{
    const auto out = TestSignals::pinkNoise (96000, 18);
    auto core = TestSignals::pinkNoise (96000, 19);
    for (auto& v : core)
        v *= 0.5;

    StageBench music, speech;
    speech.p.musicMode = 0.0;
    // With divisor 1.2, the outputs in music and speech modes must be bit-identical.
    EXPECT_EQ (runCompressor (music, out, core, 1.2), runCompressor (speech, out, core, 1.2));

    // In dual-mono mode neither the leveller output nor its divisor reaches the compressor.
    StageBench dualA, dualB;
    dualA.p.dualMonoMode = dualB.p.dualMonoMode = 1.0;
    const std::vector<double> silence (out.size(), 0.0);
    const auto a = runCompressor (dualA, out, core, 1.2);
    // Silence in place of the leveller output and a divisor of 3.0 must still give a bit-identical
    // result.
    const auto b = runCompressor (dualB, silence, core, 3.0);
    EXPECT_EQ (a, b);
    // The output must not be trivially silent, or the equality above would prove nothing.
    EXPECT_GT (TestSignals::samplePeak (a), 0.1);
}

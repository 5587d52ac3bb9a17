/*
 * Runs the leveller in a fixed order within each step: levellerFeedbackStep measures the loudness
 * of the output stored by the previous levellerUpdate, levellerStep uses that loudness with the
 * other stages' signals to compute the fast per-channel gain, the freeze flag, the two moving
 * averages and the divisor, and levellerUpdate then stores this step's output and averages for the
 * next step. The stages share only LevellerState and the signals in s.leveller, so calling
 * levellerStep before levellerFeedbackStep would make it read a stale outputLoudnessDb.
 */
#include "Leveller.h"

#include "../Primitives/ModelMath.h"
#include "../Tolvarine5_V0_23Vun.h"

#include <algorithm>
#include <cmath>

namespace
{
using ModelMath::follow;
using ModelMath::saturate;

// The forgetting factor of a moving average that must rise: 1 / clamp (difference), clamped.
double riseLambda (double difference, double minDifference, double maxDifference, double minLambda,
                   double maxLambda) noexcept
{
    // With the default constants this acts almost as a switch: a difference of 0.5 gives 1 / 0.5 =
    // 2, clamped to 0.99999995, while 1.5 gives 0.667, clamped to 0.99995.
    return saturate (1.0 / saturate (difference, minDifference, maxDifference), minLambda, maxLambda);
}
} // namespace

void levellerInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.leveller;

    // Reset first; then the DC blocker and the two moving averages are set up, the averages with
    // their configured forgetting factors.
    resetStageState (st);
    st.detectorDcBlocker.init();
    st.longAverage.init (p.leveller.longAverageLambda);
    st.shortAverage.init (p.leveller.shortAverageLambda);
}

void levellerFeedbackStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    const auto& c = p.leveller;
    auto& st = x.leveller;

    // The loudness of the previous step's output: its K-weighted channels, rectified and added.
    const auto q = bothLanes (c.feedbackWeight)
                   * runFixedCascade (FixedFilterTables::kWeighting48k, st.feedbackKWeighting,
                                      stereoPair (st.levellerFeedback[0], st.levellerFeedback[1]));

    // Subtracting loudnessOffset and flooring at loudnessFloor keeps the argument at least 1, so a
    // silent output gives a fixed lowest loudness rather than an unbounded one.
    auto loudness =
        ModelMath::powerDb (std::max (std::abs (q[0]) + std::abs (q[1]) - c.loudnessOffset, c.loudnessFloor));

    // Dual-mono mode (parked in levellerGainDb until the meters are written) all but removes the
    // measured loudness, which parks the divisor at its floor.
    if (y.levellerGainDb > 0.5)
        loudness *= c.dualMonoLoudnessScale;

    // levellerStep reads this later in the same step.
    s.leveller.outputLoudnessDb = loudness;
}

void levellerStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    const auto& c = p.leveller;
    auto& st = x.leveller;
    auto& kept = st.kept;
    auto& out = s.leveller;

    const auto noiseOffset = 1.0e-9 * s.inputStage.noiseValue;
    const auto musicMode = s.musicMode > 0.5;

    // Input: without pre-emphasis (codec 0) the limiter's output, otherwise its de-emphasised output.
    for (int ch = 0; ch < 2; ++ch)
        out.levellerInput[ch] =
            s.codecStage.codecIndex > 0.5 ? s.hfLimiter.deEmphasisOut[ch] : s.hfLimiter.hfLimiterOut[ch];

    // Fast detector and gain, per channel.
    const auto detector = st.detectorDcBlocker.process (
        stereoPair (out.levellerInput[0] + noiseOffset + noiseOffset, out.levellerInput[1] + noiseOffset + noiseOffset));
    // Detector chain: DC blocker, the 100 Hz high-pass, then K-weighting, all on both channels at
    // once.
    const auto weighted =
        runFixedCascade (FixedFilterTables::kWeighting48k, st.detectorKWeighting,
                         runFixedSection (c.detectorHighPass, kept.detectorHighPass, detector));

    double gain[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        // Level in decibels of the K-weighted sample after the -3 dB trim and +21 dB gain.
        const auto level = ModelMath::powerDbAboveZero (std::abs (c.detectorTrim * weighted[ch]) * c.detectorGain);

        const auto a = runOnePoleLowPass (c.levelSmoother, kept.levelSmoother[ch], level);
        const auto b = runOnePoleLowPass (c.levelSmoother2, kept.levelSmoother2[ch], a);
        follow (st.slewFollower[ch], level, c.slewUpRate, c.slewDownRate);

        // The estimate is the largest of half the slew follower, 0.8 x the 4.5 Hz smoother and the
        // 1.5 Hz smoother, never below 0.
        const auto estimate =
            std::max (std::max (std::max (c.slewWeight * st.slewFollower[ch], c.smoothedWeight * a), b), 0.0);
        const auto v = std::max (ModelMath::powerOfTen (0.05 * estimate) - 1.0, c.gainTermFloor);
        out.levellerGainTerm[ch] = runOnePoleLowPass (c.gainSmoother, kept.gainSmoother[ch], v);
        // The gain undoes the estimate once the smoother settles: an estimate of 6 dB gives v =
        // 10^0.3 - 1 = 0.995 and gain 1 / 1.995 = 0.501.
        gain[ch] = 1.0 / (1.0 + out.levellerGainTerm[ch]);
    }

    // Sensitivity and the density-dependent trims.
    follow (st.lufsDriveSmoothed, s.lufsDrive, c.lufsDriveRate, c.lufsDriveRate);

    const auto trimBase = (c.densityTrimOffset - s.bandStage.densityTrim) * c.densityTrimScale - c.densityTrimBias;
    // Fourth root of the trim base: densityTrim 0.4 gives (1.4 - 0.4) x 1.4 - 0.4 = 1 and t1 = 1;
    // densityTrim 1.0 gives 0.16 and t1 = 0.632.
    const auto t1 = saturate (std::sqrt (std::sqrt (trimBase)), c.densityFactorMin, c.densityFactorMax);
    // densityTerm lies within 0.5 to 1 whenever the input stage runs; a model without it must
    // still give a finite output.
    const auto densityTerm = s.inputStage.densityTerm;
    // densityTerm 0.5 gives 1.414, densityTerm 1 gives 1.
    const auto t2 = densityTerm > 0.0 ? 1.0 / std::sqrt (densityTerm) : 1.0;

    for (int ch = 0; ch < 2; ++ch)
    {
        // The output is the same whether modeLift is applied before or after the sensitivity, but
        // levellerCore carries the lift only in music mode, and the peak level below is taken from
        // levellerCore.
        auto u = out.levellerInput[ch] * gain[ch] * c.inputTrim;

        if (musicMode)
            u *= c.modeLift;

        out.levellerCore[ch] = u * t1 * t2 * c.coreTrim;
        out.levellerOut[ch] = out.levellerCore[ch] * st.lufsDriveSmoothed;

        if (! musicMode)
            out.levellerOut[ch] *= c.modeLift;
    }

    // Output activity: is the output loud enough, against its own slow level, to be measured?
    const auto outputPeak = std::max (std::abs (out.levellerOut[0]), std::abs (out.levellerOut[1]));
    const auto envelope = runOnePoleLowPass (c.outputEnvelope, kept.outputEnvelope, outputPeak);
    const auto slowInput = c.slowLevelTrim * outputPeak;
    const auto slowA = runOnePoleLowPass (c.slowEnvelopeA, kept.slowEnvelopeA, slowInput);
    const auto slowB = runOnePoleLowPass (c.slowEnvelopeB, kept.slowEnvelopeB, slowInput);
    const auto slowC = runOnePoleLowPass (c.slowEnvelopeC, kept.slowEnvelopeC, slowInput);
    const auto slowLevel = std::max (std::max (slowA, slowB), slowC);

    const auto loudness = out.outputLoudnessDb;
    // While the output is quiet against its own slow level, or below -45 dB, both averages are fed
    // the previous long average.
    const auto averageInput = envelope > std::max (slowLevel, c.activityFloor) ? loudness : st.previousLongAverage;

    // Freeze gate: the K-weighted peak of the band-limited input against the threshold.
    auto v = runOnePoleHighPass (c.freezeHighPass, kept.freezeHighPass,
                                 stereoPair (s.inputStage.bandLimitedInput[0], s.inputStage.bandLimitedInput[1]));
    v = runFixedCascade (FixedFilterTables::kWeighting48k, st.freezeKWeighting, v);
    v = runOnePoleLowPass (c.freezeLowPass, kept.freezeLowPass, v);
    const auto freezePeak = std::max (std::abs (v[0]), std::abs (v[1]));

    // The peak is measured against 15 dB above the freezeGate tunable, floored at 1e-5.
    const auto normalisedPeak = std::max (freezePeak / (c.freezeThresholdLift * s.freezeGate), c.freezePeakFloor);
    out.freezeEnvelope = runOnePoleLowPass (c.freezeEnvelopeSmoother, kept.freezeEnvelope, normalisedPeak);

    const auto densityCube = densityTerm * densityTerm * densityTerm;
    // The average slows with density: densityTerm 0.5 gives 0.125 x 0.0006 = 7.5e-5.
    const auto freezeRate = c.freezeAverageRate * densityCube;
    follow (st.freezeAverage, normalisedPeak, freezeRate, freezeRate);
    // The gate is open while the 500 Hz envelope exceeds 70 percent of its slow average and also
    // 0.1.
    out.freezeFlag = out.freezeEnvelope > std::max (c.freezeAverageShare * st.freezeAverage, c.freezeFloor) ? 1.0 : 0.0;

    // Long-term averages of the output loudness.
    const auto peakLevel = c.peakGain * std::max (std::abs (out.levellerCore[0]), std::abs (out.levellerCore[1]));
    const auto peakSmoothed = runOnePoleLowPass (c.peakLowPass, kept.peakLowPass, peakLevel);
    follow (st.peakFollower, peakLevel, c.peakUpRate, c.peakDownRate);

    double longLambda;

    // Rising loudness takes the fast rising factor; otherwise the long average falls slowly only
    // while the smoothed peak stays within 10 dB of its follower and the freeze flag is set, and
    // takes longHoldLambda in every other case.
    if (loudness > st.previousLongAverage)
        longLambda = riseLambda (c.longRiseScale * loudness - st.previousLongAverage, c.longRiseMin, c.longRiseMax,
                                 c.longLambdaMin, c.longLambdaMax);
    else if (peakSmoothed >= std::max (c.fallPeakShare * st.peakFollower, c.fallPeakFloor) && out.freezeFlag != 0.0)
        longLambda = c.longFallLambda;
    else
        longLambda = c.longHoldLambda;

    out.longAverage = st.longAverage.process (averageInput, longLambda);

    // The short average's rise is measured against its value two steps back.
    const auto shortLambda = riseLambda (c.shortRiseScale * loudness - st.previousShortAverage[1], c.shortRiseMin,
                                         c.shortRiseMax, c.shortLambdaMin, c.shortLambdaMax);
    out.shortAverage = st.shortAverage.process (averageInput, shortLambda);

    // The short average counts at half weight, so it lifts the long-term value only when it is
    // more than twice the long average.
    out.longTermLoudness = std::max (c.shortAverageShare * out.shortAverage, out.longAverage);

    // Divisor: the long-term value (followed, in music mode) turned into a gain.
    const auto longTerm = out.longTermLoudness;
    // Once the follower falls below 1.05925 x the previous long-term value its fall rate is
    // multiplied by 2.5e-6, nearly stopping it; the fall rate also scales with the long-term
    // value, e.g. 10 gives 2.5e-5.
    const auto holdDown = st.longTermFollower >= st.previousLongTermScaled ? 1.0 : c.followerHoldFactor;
    const auto downRate = saturate (c.followerDownRate * longTerm * holdDown, 0.0, 1.0);
    follow (st.longTermFollower, longTerm, c.followerUpRate, downRate);

    const auto level = std::max (musicMode ? st.longTermFollower : longTerm, 0.0);
    // A level of 20 gives 1.05 x 20 - 2 = 19 dB, about 8.91 as a gain; the floor keeps the divisor
    // at least 0.08 dB.
    const auto divisorDb = std::max (c.divisorSlope * level - c.divisorOffset, c.divisorFloorDb);
    const auto divisorGain = st.divisorPower (0.05 * divisorDb, ModelMath::powerOfTen);

    const auto slow = runOnePoleLowPass (c.divisorSmootherSlow, kept.divisorSmootherSlow, divisorGain);
    const auto fast = runOnePoleLowPass (c.divisorSmootherFast, kept.divisorSmootherFast, divisorGain);
    // The larger of the two smoothers rises with the 0.7 Hz one and falls with the 0.3 Hz one.
    out.levellerDivisor = std::max (slow, fast);
}

void levellerUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    const auto& c = p.leveller;
    auto& st = x.leveller;
    const auto& out = s.leveller;

    // Stored for the next step's levellerFeedbackStep, scaled by +19.7 dB.
    for (int ch = 0; ch < 2; ++ch)
        st.levellerFeedback[ch] = c.feedbackGain * out.levellerOut[ch];

    st.previousLongAverage = out.longAverage;
    // Shift before storing, so index 1 holds the short average from two steps back when
    // levellerStep next reads it.
    st.previousShortAverage[1] = st.previousShortAverage[0];
    st.previousShortAverage[0] = out.shortAverage;
    st.previousLongTermScaled = c.followerMargin * out.longTermLoudness;
}

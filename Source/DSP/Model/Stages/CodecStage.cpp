#include "CodecStage.h"

#include "../Tolvarine5_V0_23Vun.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double switchOn = 0.5; // a switch tunable is on above this
} // namespace

void codecStageInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.codecStage;
    const auto& c = p.codecStage;

    resetStageState (st);
    st.monoSplit.setUp (c.monoSplitFrequency, c.monoSplitOrder, c.designRate);
    st.codecEq.setUp (c.codecEqRate, c.codecEqBandwidth, 0.0, 0.0);
    st.sideDcBlocker.init();
    st.sideEq.setUp (c.designRate, c.sideEqBandwidth, c.sideEqCentre, c.sideEqGainDb);
    st.preEmphasis.init();
}

void codecStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    auto& st = x.codecStage;
    auto& kept = st.kept;
    auto& out = s.codecStage;
    const auto& c = p.codecStage;

    out.codecIndex = ModelMath::saturate (s.codec, 0.0, 3.0);
    const auto choice = codecChoice (out.codecIndex);
    const auto shaped = out.codecIndex > 0.5;

    // Two-band split at 150 Hz; the low band is made mono on request. The high band already
    // carries the split's phase multiplier, so high + low is the all-pass of the input.
    double split[2][2];
    st.monoSplit.setSettings (c.monoSplitFrequency, c.monoSplitOrder, c.designRate);
    st.monoSplit.process (s.bandStage.bandStageOut[0], s.bandStage.bandStageOut[1], split);

    if (y.limiterGainDb > switchOn) // the monoBass tunable travels there until the meters are written
    {
        const auto mono = (split[0][0] + split[0][1]) * c.monoMix;
        split[0][0] = mono;
        split[0][1] = mono;
    }

    for (int ch = 0; ch < 2; ++ch)
        out.monoBassOut[ch] = split[1][ch] + split[0][ch];

    // Both codec low-passes run every sample, and the 220 Hz cut runs on low-pass A.
    const auto monoBassOut = stereoPair (out.monoBassOut[0], out.monoBassOut[1]);
    const auto lowPassAPair = runFixedCascade (c.codecLowPassA, kept.codecLowPassA, monoBassOut);
    const auto lowPassBPair = runFixedCascade (c.codecLowPassB, kept.codecLowPassB, monoBassOut);
    const double lowPassA[2] { lowPassAPair[0], lowPassAPair[1] };
    const double lowPassB[2] { lowPassBPair[0], lowPassBPair[1] };

    double equalised[2] { lowPassA[0], lowPassA[1] };
    st.codecEq.process (equalised[0], equalised[1], c.codecEqRate, c.codecEqBandwidth, c.codecEqCentre,
                        c.codecEqGainDb);

    const auto& selected = choice == 3 ? lowPassB : (choice == 2 ? equalised : lowPassA);
    out.agcInput[0] = selected[0];
    out.agcInput[1] = selected[1];

    // Wideband gain; its state advances in the end-of-step update.
    out.agcGain = 1.0 / (1.0 + st.agcState);
    double gained[2];

    for (int ch = 0; ch < 2; ++ch)
        gained[ch] = out.agcInput[ch] * out.agcGain;

    // Side chain: the content above 700 Hz, normalised by a follower that settles at half its
    // detected level, lifted around 17.5 kHz.
    const auto sideNoise = c.sideNoiseScale * s.inputStage.noiseValue;
    const auto sideHighPassed = st.sideDcBlocker.process (runFixedSection (
        c.sideHighPass, kept.sideHighPass, stereoPair (gained[0] + sideNoise, gained[1] + sideNoise)));
    double h[2] { sideHighPassed[0], sideHighPassed[1] };

    for (int ch = 0; ch < 2; ++ch)
        h[ch] = runOnePoleHighPass (c.sideOnePoleHighPass, kept.sideOnePoleHighPass[ch], h[ch]);

    const auto detected = std::max (std::max (std::fabs (c.sideLevelGain * h[0]), c.sideLevelFloor),
                                    std::max (std::fabs (c.sideLevelGain * h[1]), c.sideLevelFloor));
    // The level is subtracted twice on purpose: the follower settles at half the detected level.
    const auto q = std::max (detected - st.hfSideLevel, 0.0) - st.hfSideLevel;
    st.hfSideLevel += c.sideLevelRise * std::max (q, 0.0) + c.sideLevelFall * std::min (q, 0.0);

    double normalised[2];

    for (int ch = 0; ch < 2; ++ch)
        normalised[ch] = h[ch] / (c.sideNormaliseScale * st.hfSideLevel);

    st.sideEq.process (normalised[0], normalised[1], c.designRate, c.sideEqBandwidth, c.sideEqCentre, c.sideEqGainDb);

    const auto peak = allPassPeak (c.hfPeakDetector, st.hfPeakAllPass,
                                   stereoPair (c.hfPeakInputGain * normalised[0], c.hfPeakInputGain * normalised[1]));
    out.hfPeak[0] = peak[0];
    out.hfPeak[1] = peak[1];

    // Roll-off control: a fast-rising, very slowly falling average of both channels and a
    // per-channel follower that rises at once.
    double clamped[2];

    for (int ch = 0; ch < 2; ++ch)
        clamped[ch] = ModelMath::saturate (out.hfPeak[ch], c.peakClampLow, c.peakClampHigh);

    const auto d = 0.5 * (clamped[0] + clamped[1]) - st.hfPeakAverage;
    st.hfPeakAverage +=
        c.peakAverageRise * std::max (d, 0.0) + c.peakAverageRise * c.peakAverageFallFactor * std::min (d, 0.0);

    for (int ch = 0; ch < 2; ++ch)
    {
        ModelMath::follow (st.hfPeakFollower[ch], clamped[ch], c.peakFollowerRise, c.peakFollowerFall, 0.0);
        const auto k =
            std::max (std::max (c.peakAverageWeight * st.hfPeakAverage, st.hfPeakFollower[ch]), c.rollOffFloor);
        out.rollOffCoefficient[ch] = k;

        // Two one-poles in series; both always run.
        auto& s1 = st.rollOff[ch][0];
        auto& s2 = st.rollOff[ch][1];
        s1 += k * (gained[ch] - s1);
        s2 += k * (s1 - s2);
        out.rollOffOut[ch] = shaped ? s2 : gained[ch];
    }

    // Pre-emphasis for the lossy codecs; the shelf runs every sample.
    out.emphasisGainDb = c.emphasisGainsDb[choice];
    double emphasised[2] { out.rollOffOut[0], out.rollOffOut[1] };
    st.preEmphasis.process (emphasised[0], emphasised[1], out.emphasisGainDb, c.emphasisSlope, c.emphasisFrequency);

    for (int ch = 0; ch < 2; ++ch)
        out.codecStageOut[ch] = shaped ? emphasised[ch] : out.rollOffOut[ch];
}

void codecStageUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.codecStage;
    auto& kept = st.kept;
    const auto& out = s.codecStage;
    const auto& c = p.codecStage;

    // Detector levels of this sample's signal before the gain.
    const auto level = std::max (std::max (std::fabs (out.agcInput[0]), std::fabs (out.agcInput[1])), c.agcLevelFloor);
    const auto slow = runOnePoleLowPass (c.agcSlowSmoother, kept.agcLevelSlow, level);
    const auto fast = runOnePoleLowPass (c.agcFastSmoother, kept.agcLevelFast, level);

    // Fast release while the fast level stands clearly above the slow one.
    kept.agcFastRelease = ModelMath::hysteresisCompare (fast, kept.agcFastRelease != 0, c.releaseHysteresis,
                                                        std::max (c.releaseSlowWeight * slow, c.releaseThresholdFloor))
                              ? 1
                              : 0;

    const auto musicMode = s.musicMode > switchOn;
    const auto term = std::max (s.leveller.levellerGainTerm[0], s.leveller.levellerGainTerm[1]);
    const auto target = (musicMode ? c.agcTargetGainMusic : c.agcTargetGainSpeech) * term;
    const auto rise = ModelMath::saturate (musicMode ? c.agcRiseMusic : c.agcRiseSpeech, 0.0, 1.0);
    const auto fall = ModelMath::saturate (kept.agcFastRelease != 0 ? c.agcFallFast : c.agcFallSlow, 0.0, 1.0);
    ModelMath::follow (st.agcState, target, rise, fall);
}

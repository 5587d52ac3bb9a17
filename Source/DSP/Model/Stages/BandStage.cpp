#include "BandStage.h"

#include "../Primitives/ModelMath.h"
#include "../Tolvarine5_V0_23Vun.h"

#include <cmath>

using ModelMath::follow;
using ModelMath::maxOf;
using ModelMath::saturate;

void bandStageInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.bandStage;
    const auto& c = p.bandStage;

    resetStageState (st);
    st.bandSplit.setUp (c.bandSplitSetUpFrequencies, c.bandSplitSetUpOrders, c.designRate);
    st.lowBandDcBlocker.init();
}

void bandStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    const auto& c = p.bandStage;
    auto& st = x.bandStage;
    auto& kept = st.kept;
    auto& out = s.bandStage;
    const auto& in = s.inputStage;
    const auto& inputState = x.inputStage;
    const auto& control = x.bandControl; // control states and boost of the previous step
    const auto& detectors = x.bandSections; // detector states of the previous step
    const auto offset = 1.0e-9 * in.noiseValue;

    // The four processing bands. The first step after initialize retunes the split to its
    // working frequencies before it filters.
    st.bandSplit.setSettings (c.bandSplitFrequencies, c.bandSplitOrders, c.designRate);
    st.bandSplit.process (in.detailEqOut[0], in.detailEqOut[1], out.bands);

    const auto band3Weighted =
        runFixedCascade (FixedFilterTables::kWeighting48k, st.kWeighting, stereoPair (out.bands[2][0], out.bands[2][1]))
        + bothLanes (offset);
    out.band3Weighted[0] = band3Weighted[0];
    out.band3Weighted[1] = band3Weighted[1];

    out.densityTrim =
        saturate (inputState.densitySmoothed + c.densityTrimOffset, c.densityTrimLimits[0], c.densityTrimLimits[1]);

    // Shared control terms of the four bands' gain law.
    const auto cube = in.densityTerm * in.densityTerm * in.densityTerm;
    out.controlTerm = controlTermFrom (c, control.lowBandControlA, control.lowBandControlB);
    out.floorFactor = saturate (1.0 - cube, c.floorFactorLimits[0], c.floorFactorLimits[1]);
    out.followerRate = c.followerRateScale * cube;

    // The drive follower, then the low band's drive term.
    follow (st.driveSmoothed, c.driveTargetScale * s.drive, c.driveRate, c.driveRate);
    const auto lows = inputState.lowsSmoothed;
    const auto driveTerm =
        maxOf ((c.boostWeight * control.lowBandBoost + 0.0 + maxOf (lows, 1.0)) * st.driveSmoothed, 0.0);
    const auto lowsClamped = saturate (lows, 0.0, 1.0);

    double trimmed[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        out.lowBandGain[ch] = bandGainLaw (c, out, detectors.lowBandDetector[ch] + out.controlTerm,
                                           st.releaseFollower[ch], kept.gainSmoother[ch]);

        out.band1Driven[ch] = out.bands[0][ch] * out.lowBandGain[ch] * driveTerm;
        trimmed[ch] = out.band1Driven[ch] * lowsClamped * c.lowsTrim;
    }

    st.lowBandDcBlocker.process (trimmed[0], trimmed[1]);

    const auto threshold = std::sqrt (saturate (lows, 1.0, c.clipLowsLimit)) * c.clipThreshold;
    const auto lowLevel = c.lowBandLevel[s.tolvarineBass > 0.5 ? 1 : 0];
    const double lowRingOut[2] { kept.lowRing.outputLeft(), kept.lowRing.outputRight() };
    const double upperRingOut[2] { kept.upperRing.outputLeft(), kept.upperRing.outputRight() };

    // Clipper: only the low-frequency part of what it cuts off is put back, 38 samples later
    // (about the correction filter's group delay), against the delayed low band.
    double excess[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto boosted = c.lowBoost * trimmed[ch];
        out.boostedLowBand[ch] = boosted;
        const auto clipped = saturate (boosted, -threshold, threshold);
        excess[ch] = (clipped - boosted) + offset;
    }

    const auto corrections = runFixedSection (c.clipCorrection, kept.clipCorrection, stereoPair (excess[0], excess[1]));

    for (int ch = 0; ch < 2; ++ch)
    {
        out.lowBand[ch] = corrections[ch] + lowRingOut[ch];
        const auto low = lowLevel * out.lowBand[ch];
        out.bandStageOut[ch] = (c.lowBandMakeUp * low + upperRingOut[ch]) * c.outputLevel * out.densityTrim;
    }
}

void bandStageUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    const auto& c = p.bandStage;
    auto& kept = x.bandStage.kept;
    const auto& sections = s.bandSections;

    kept.lowRing.push (s.bandStage.boostedLowBand[0], s.bandStage.boostedLowBand[1]);

    // The driven upper bands, weighted by their tone factors, as they reach the output 38 samples on.
    double upper[2];

    for (int ch = 0; ch < 2; ++ch)
        upper[ch] = c.upperSumScale
                    * (c.upperBandWeights[0] * sections.band2Driven[ch] * sections.toneFactor[0]
                       + c.upperBandWeights[1] * sections.band3Driven[ch] * sections.toneFactor[1]
                       + c.upperBandWeights[2] * sections.band4Driven[ch] * sections.toneFactor[2]);

    kept.upperRing.push (upper[0], upper[1]);
}

#include "BandControl.h"

#include "../Primitives/ModelMath.h"
#include "../Tolvarine5_V0_23Vun.h"

#include <cmath>

using ModelMath::follow;
using ModelMath::maxOf;
using ModelMath::minOf;
using ModelMath::saturate;

namespace
{
// The bands are computed highest first, then from the lowest up; none depends on another.
constexpr int bandOrder[4] { 3, 0, 1, 2 };

// An envelope that settles at half of a constant input: it moves towards x/2 at twice the rate
// while below x and decays towards 0 at the rate while at or above x.
double envelope (const BandControlConstants& c, double& state, double x, double offset = 1.0e-9) noexcept
{
    follow (state, maxOf (x - state, c.envelopeFloor), c.envelopeRate, c.envelopeRate, offset);
    return state;
}

// Ratio of two envelopes, each floored at 0.001.
double envelopeRatio (const BandControlConstants& c, double numerator, double denominator) noexcept
{
    return maxOf (numerator, c.ratioFloor) / maxOf (denominator, c.ratioFloor);
}

// One adaptive gain: denominator envelope, two numerator envelopes in series, the ratio limited
// to [1, cap] (the upper limit tested first, so a cap below 1 wins), and the glide towards it.
void adaptiveGain (const BandControlConstants& c, double& gain, double (&envelopes)[3], double denominatorInput,
                   double numeratorInput, double firstOffset, double cap, double rate) noexcept
{
    const auto denominator = envelope (c, envelopes[0], denominatorInput);
    const auto first = envelope (c, envelopes[1], numeratorInput, firstOffset);
    const auto numerator = envelope (c, envelopes[2], first);
    follow (gain, saturate (envelopeRatio (c, numerator, denominator), 1.0, cap), rate, rate);
}

double stereoPeak (const double (&pair)[2]) noexcept { return maxOf (std::fabs (pair[0]), std::fabs (pair[1])); }
} // namespace

void bandControlInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    resetStageState (x.bandControl);
}

void bandControlStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    const auto& c = p.bandControl;
    const auto& sc = p.bandSections;
    auto& st = x.bandControl;
    auto& out = s.bandControl;
    const auto& in = s.inputStage;
    const auto& gates = s.bandGates;
    const auto& sections = s.bandSections;
    const auto& sectionStates = x.bandSections;
    const auto bassOn = s.tolvarineBass > 0.5;
    const auto gateToZero = s.gateToZero > 0.5;
    const auto dualMono = y.levellerGainDb > 0.5; // the dualMonoMode tunable, parked there by step

    // Detail gains and the bass gain.
    follow (st.detailSmoothed, s.detail, c.detailRate, c.detailRate);
    const auto detail = saturate (st.detailSmoothed, c.detailLimits[0], c.detailLimits[1]);
    const auto capDetail = c.detailCapScale * detail;
    const auto capBass = c.bassCapScale * detail;
    const auto capBoost = c.boostCapScale * maxOf (st.detailSmoothed, c.boostCapFloor);

    const auto& b = in.detailBands;
    double upperSum[2];

    for (int ch = 0; ch < 2; ++ch)
        upperSum[ch] = b[1][ch] + b[2][ch] + b[3][ch];

    const auto band2Peak = stereoPeak (b[1]);
    const auto lowCap = c.lowDetailBassLimit == 1 && bassOn ? 1.0 : capDetail;

    adaptiveGain (c, st.detailGainAir, st.gainEnvelopes[0], c.detailReferenceScale * stereoPeak (b[4]),
                  stereoPeak (upperSum), 1.0e-9, capDetail, c.detailGainRate);
    adaptiveGain (c, st.detailGainLow, st.gainEnvelopes[1], c.detailReferenceScale * stereoPeak (b[0]), band2Peak, 0.0,
                  lowCap, c.detailGainRate);
    adaptiveGain (c, st.detailGainPresence, st.gainEnvelopes[2], c.detailReferenceScale * stereoPeak (b[2]), band2Peak,
                  1.0e-9, capDetail, c.detailGainRate);
    adaptiveGain (c, st.bassGain, st.gainEnvelopes[3], stereoPeak (in.bass), stereoPeak (in.bandLimitedInput), 0.0,
                  capBass, c.bassGainRate);

    // Band boosts: the loudest other band against the band's own peak.
    double* const boosts[4] { &st.lowBandBoost, &st.bandBoost[0], &st.bandBoost[1], &st.bandBoost[2] };

    for (const auto k : bandOrder)
    {
        double others = 0.0; // the peaks are never negative

        for (int j = 0; j < 4; ++j)
            if (j != k)
                others = maxOf (others, gates.bandPeak[j]);

        const auto denominator = envelope (c, st.boostEnvelopes[k][0], gates.bandPeak[k]);
        const auto numerator = envelope (c, st.boostEnvelopes[k][1], c.boostWeights[k] * others);
        follow (*boosts[k], saturate (envelopeRatio (c, numerator, denominator), 1.0, capBoost), c.boostRate,
                c.boostRate);
    }

    // Meter outputs. A meter follower that is not a number is passed over in favour of the other.
    for (int k = 0; k < 4; ++k)
        y.bandGainDb[k] =
            ModelMath::powerDb (minOf (sectionStates.bandGainSmoothed[k][0], sectionStates.bandGainSmoothed[k][1]));

    y.levellerGainDb = dualMono ? 0.0 : ModelMath::powerDb (1.0 / s.leveller.levellerDivisor);

    // Band gain control: shared terms.
    const auto base = saturate (c.releaseBase, c.releaseBaseLimits[0], c.releaseBaseLimits[1]);
    const auto densitySmoothed = x.inputStage.densitySmoothed;
    const auto densityFactor = saturate (std::sqrt (std::sqrt (c.densityFactorScale * densitySmoothed)),
                                         c.densityFactorLimits[0], c.densityFactorLimits[1]);

    const auto activityInput = saturate (
        c.activityScale * sections.maxBandLevel
            * saturate (1.0 - saturate (densitySmoothed, c.activityDensityLimits[0], c.activityDensityLimits[1]),
                        c.activityDensityLimits[0], c.activityDensityLimits[1]),
        c.activityLimits[0], c.activityLimits[1]);
    follow (st.releaseActivity, activityInput <= c.activityQuiet ? c.activityHigh : c.activityLow, c.activityUpRate,
            c.activityDownRate);
    const auto activity = st.releaseActivity > c.activityThreshold ? 1.0 : c.activityInactive;

    const auto referenceDb = gateToZero ? 0.0 : c.gatedReferenceDb;
    const auto weightA = p.bandStage.controlWeightA;
    double* const stateA[4] { &st.lowBandControlA, &st.bandControlA[0], &st.bandControlA[1], &st.bandControlA[2] };
    double* const stateB[4] { &st.lowBandControlB, &st.bandControlB[0], &st.bandControlB[1], &st.bandControlB[2] };

    for (const auto k : bandOrder)
    {
        const auto A = *stateA[k];
        const auto B = *stateB[k];
        const auto ctl = weightA * A + B;
        const auto held = st.gateHold[k] > c.gateHoldLevel;
        const auto gated = ! gateToZero && held;
        out.controlValue[k] = ctl;

        const auto excess = maxOf (maxOf (sections.sectionExcess[k][0], c.overExcessFloor),
                                   maxOf (sections.sectionExcess[k][1], c.overExcessFloor));
        const auto over = excess > sc.overThreshold ? sc.overHigh : sc.overLow;

        // Attack rate of both states, from the section's over level (or very slow while gated).
        const auto rateFactor = sectionOverBase (sc, k, bassOn);
        auto rateA = c.attackScale * rateFactor
                     * saturate (sections.sectionOverLevel[k], c.overLevelLimits[0], c.overLevelLimits[1])
                     * c.attackMilli;

        if (! gateToZero && maxOf (over - ctl, c.gatedOverFloor) <= c.gatedOverGap && held)
            rateA = c.gatedAttackRate;

        const auto distance = st.previousBandGainDb[k] - referenceDb;
        const auto push = gated && maxOf (distance, 0.0) > c.gateMarginDb ? c.gatePush : 0.0;
        const auto u = over + push - B;
        const auto up = maxOf (u, 0.0);
        const auto down = minOf (u, 0.0);

        const auto normaliser = sectionNormaliser (sc, k);
        const auto release = saturate (
            c.releasePeakScale * maxOf (sectionStates.sectionRelease[k][0], sectionStates.sectionRelease[k][1])
                - (c.releaseOffset / normaliser) * densityFactor,
            c.releaseLimits[0], c.releaseLimits[1]);
        const auto trig = release <= c.releaseTrigger && s.leveller.freezeFlag != 0.0
                          && x.bandGates.gateComparator[k] != 0 && ctl > st.controlThreshold;

        auto rateB =
            gateToZero ? c.releaseRateScale * base : c.releaseRateScale * (trig ? c.releaseTriggerFactor * base : 0.0);

        if (gated)
            rateB = -minOf (distance, 0.0) > c.gateMarginDb ? c.gatedReleaseRate : 0.0;

        rateB = saturate (rateB, c.releaseRateLimits[0], c.releaseRateLimits[1]);

        if (up > c.releaseStopGap)
            rateB = 0.0;

        const auto releaseGate = ! gateToZero || trig ? activity : 0.0;
        const auto attack = saturate (rateA, 0.0, 1.0);

        out.controlB[k] = B + down * rateB * releaseGate + attack * up;

        // A rises at the attack rate towards what the over level leaves above 0.75 x B, and
        // drops to it at once.
        const auto w = maxOf (over - c.controlRelease * B, 0.0) - A;
        out.controlA[k] = A + attack * maxOf (w, 1.0e-9) + c.controlFallRate * minOf (w, 1.0e-9);
    }

    // Gate flags: 1 = gated. A flag that is not a number counts as set (open).
    y.gateFlags[0] = gates.freezeFloorFlag == 0.0 ? 1 : 0;

    for (int k = 0; k < 4; ++k)
        y.gateFlags[k + 1] = gates.bandGateFlag[k] == 0.0 ? 1 : 0;
}

void bandControlUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    const auto& c = p.bandControl;
    auto& st = x.bandControl;
    const auto& out = s.bandControl;
    const auto& gates = s.bandGates;

    // Threshold of every band's control value for the next step, one for all bands.
    double weighted = 0.0;

    for (int j = 0; j < 4; ++j)
    {
        const auto value =
            out.controlValue[j] * saturate (gates.gateSmoothed[j], c.gateWeightLimits[0], c.gateWeightLimits[1]);
        weighted = j == 0 ? value : maxOf (weighted, value);
    }

    st.controlThreshold = y.syncLevel * weighted - c.thresholdOffset;

    for (int k = 0; k < 4; ++k)
    {
        st.previousBandGainDb[k] = y.bandGainDb[k];
        follow (st.gateHold[k], gates.bandGateFlag[k] <= 0.5 ? 1.0 : 0.0, c.gateHoldUpRate, c.gateHoldDownRate);
    }

    st.lowBandControlA = out.controlA[0];
    st.lowBandControlB = out.controlB[0];

    for (int k = 0; k < 3; ++k)
    {
        st.bandControlA[k] = out.controlA[k + 1];
        st.bandControlB[k] = out.controlB[k + 1];
    }
}

#pragma once

#include "StageSupport.h"

#include <cstdint>

// Band gain control, detail gains and meter outputs: the adaptive detail and bass gains and the
// band boosts (used by the earlier stages in the next step), the two control states of every band,
// and the outputs bandGainDb, levellerGainDb and gateFlags. Arrays over bands 2 to 4 hold band 2
// at index 0; arrays over all four bands hold band 1 at index 0.
//
// Every envelope here settles at half its input (the difference to the state is floored at 1e-11
// and the state subtracted once more); the gains and boosts are ratios of two such envelopes, in
// which the half cancels.

struct BandControlConstants
{
    // Detail follower (2.08 s) and the caps it sets: detail gains up to 2 x detail, the bass gain
    // up to 2.512 x detail (+8 dB at full detail), the boosts up to 2.512 x detail (no upper clamp).
    // Below 50 % detail the caps fall under 1, so nothing is lifted.
    double detailRate = 1.0e-5;
    double detailLimits[2] = { 0.001, 1.0 };
    double detailCapScale = 2.0;
    double bassCapScale = 2.51188643150958;
    double boostCapScale = 2.51189;
    double boostCapFloor = 0.001;

    double envelopeRate = 0.0009;
    double envelopeFloor = 1.0e-11;
    double ratioFloor = 0.001;
    double detailReferenceScale = 1.8; // +5.1 dB on the band a detail gain lifts
    double detailGainRate = 7.5e-6; // 2.78 s
    double bassGainRate = 5.0e-6; // 4.17 s
    double boostRate = 5.0e-6; // 4.17 s
    // Weight of the loudest other band in each band's boost: +1, -6, -2 and 0 dB.
    double boostWeights[4] = { 1.1220184543019633, 0.5011872336272722, 0.7943282347242815, 1.0 };

    // Release: base rate 8.33e-5 limited to 0.0001 .. 0.85; density factor
    // clamp ((0.75 x densitySmoothed)^(1/4), 0.562341, 1).
    double releaseBase = 8.33e-5;
    double releaseBaseLimits[2] = { 0.0001, 0.85 };
    double densityFactorScale = 0.75;
    double densityFactorLimits[2] = { 0.562341, 1.0 };

    // Programme activity: v = clamp (17.5 x maxBandLevel x clamp (1 - density, 0.1, 2), 0.4, 1);
    // the detector aims at 1 while v <= 0.5, else 1e-8, rising at 0.7 and falling at 0.55.
    double activityScale = 17.5;
    double activityDensityLimits[2] = { 0.1, 2.0 };
    double activityLimits[2] = { 0.4, 1.0 };
    double activityQuiet = 0.5;
    double activityHigh = 1.0;
    double activityLow = 1.0e-8;
    double activityUpRate = 0.7;
    double activityDownRate = 0.55;
    double activityThreshold = 0.1;
    double activityInactive = 1.0e-9;

    // Control states. Gated bands aim at -20 dB (with "Gate to Zero" off).
    double gatedReferenceDb = -20.0;
    double overExcessFloor = 0.1;
    double attackScale = 0.007;
    double attackMilli = 0.001;
    double overLevelLimits[2] = { 1.0, 100.0 };
    double gatedAttackRate = 1.0e-6;
    double gatedOverFloor = 1.0e-5;
    double gatedOverGap = 0.1;
    double gatePush = 2.0;
    double gateMarginDb = 0.1;
    double releasePeakScale = 0.5623413251903491;
    double releaseOffset = 0.1;
    double releaseLimits[2] = { 0.1, 25.0 };
    double releaseTrigger = 0.1;
    double releaseRateScale = 0.025;
    double releaseTriggerFactor = 2.0;
    double gatedReleaseRate = 5.0e-8; // 0.05 x 1e-6
    double releaseRateLimits[2] = { 0.0, 1.0 };
    double releaseStopGap = 0.1;
    double controlRelease = 0.75;
    double controlFallRate = 1.0;

    // Threshold for the next step: syncLevel x the largest control value weighted by its gate's
    // smoothed flag, minus 0.01.
    double gateWeightLimits[2] = { 0.0001, 1.0 };
    double thresholdOffset = 0.01;

    // How long a gate has been closed: rises at 6.944e-6 (3.0 s), drops at 0.2.
    double gateHoldUpRate = 6.944e-6;
    double gateHoldDownRate = 0.2;
    double gateHoldLevel = 0.5;

    // With 1 and the bass enhancer on, the low detail gain is capped at 1.
    std::uint8_t lowDetailBassLimit = 0;
};

struct BandControlSignals
{
    double controlA[4]; // the band control states for the next step, band 1 first
    double controlB[4];
    double controlValue[4]; // 1.5 x A + B of this step
};

struct BandControlState
{
    double detailGainLow;
    double detailGainPresence;
    double detailGainAir;
    double bassGain;
    double lowBandBoost;
    double bandBoost[3];
    double lowBandControlA;
    double lowBandControlB;
    double bandControlA[3];
    double bandControlB[3];

    double detailSmoothed;
    // Envelopes of the gains (air, low, presence, bass): [0] denominator, [1] and [2] the two
    // numerator envelopes in series.
    double gainEnvelopes[4][3];
    // Envelopes of the boosts (bands 1 to 4): [0] denominator, [1] numerator.
    double boostEnvelopes[4][2];
    double gateHold[4];
    double previousBandGainDb[4];
    double controlThreshold; // what every band's control value is compared with, set for the next step
    double releaseActivity;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void bandControlInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandControlStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandControlUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

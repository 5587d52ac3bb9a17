#pragma once

#include "../Primitives/Crossover.h"
#include "../Primitives/DCBlocker.h"
#include "../Primitives/DelayLine.h"
#include "../Primitives/FixedFilters.h"
#include "../Primitives/ModelMath.h"
#include "StageSupport.h"

#include <cstddef>

// Band split and band gain stage: the four processing bands (120 Hz, 880 Hz, 5.5 kHz), the low
// band's gain, drive, trim, DC blocking and clipper, and the recombination of the low band with the
// processed upper bands through the 38-sample rings.

inline constexpr std::size_t bandRingLength = 38;

struct BandStageConstants
{
    double designRate = 48000.0;
    // Settings the four-band split is set up with; its stage gives the working ones every step.
    double bandSplitSetUpFrequencies[3] = { 0.0, 0.0, 0.0 };
    double bandSplitSetUpOrders[3] = { 1.0, 1.0, 1.0 };
    // Second-order Linkwitz-Riley at 120 Hz, 880 Hz and 5.5 kHz.
    double bandSplitFrequencies[3] = { 120.0, 880.0, 5500.0 };
    double bandSplitOrders[3] = { 2.0, 2.0, 2.0 };

    // densityTrim = clamp (densitySmoothed + 0.4, 0.2, 1).
    double densityTrimOffset = 0.4;
    double densityTrimLimits[2] = { 0.2, 1.0 };

    // Control term m = 0.5 x (1.5 x A + B); floor factor clamp (1 - densityTerm^3, 0.63, 0.89);
    // follower rate 0.05 x densityTerm^3. The band sections share these.
    double controlWeightA = 1.5;
    double controlScale = 0.5;
    double floorFactorLimits[2] = { 0.63, 0.89 };
    double followerRateScale = 0.05;
    // First-order bilinear low-pass at 250 Hz on the gain control, unity gain at 0 Hz.
    OnePole gainSmoother { 0.016100455534600336, 0.9677990889307994 };

    // The drive follower (0.208 s) aims 15 dB above the drive setting.
    double driveTargetScale = 5.623413251903491;
    double driveRate = 1.0e-4;
    double boostWeight = 0.0625;

    double lowsTrim = 0.7943282347242815; // -2 dB
    double lowBoost = 1.58489; // +4 dB after the DC blocker
    double clipThreshold = 0.841395; // -1.5 dB, times sqrt (clamp (lowsSmoothed, 1, 5))
    double clipLowsLimit = 5.0;

    // Second-order Butterworth low-pass at 300 Hz (Q 0.7071), unity gain at 0 Hz, numerator (1, 2, 1).
    FixedSection clipCorrection { 0.00037506961629696616, -1.9444776577670937, 0.9459779362322814, 1.0, 2.0, 1.0 };

    // Low band level, one entry per bass-enhancer position (both -9 dB).
    double lowBandLevel[2] = { 0.354813, 0.354813 }; // [0] enhancer off, [1] on
    double lowBandMakeUp = 1.12202; // +1 dB
    double outputLevel = 0.316228; // -10 dB on the sum

    // Weights of the driven upper bands in their sum (-4, -5 and -6.5 dB), then -6 dB on the sum.
    double upperBandWeights[3] = { 0.6309573444801932, 0.5623413251903491, 0.47315125896148047 };
    double upperSumScale = 0.5;
};

struct BandStageSignals
{
    double bands[4][2]; // the four-band split, lowest first (bands 2 and 3 polarity-inverted)
    double band3Weighted[2]; // K-weighted band 3 plus the anti-denormal offset
    double densityTrim; // clamp (densitySmoothed + 0.4, 0.2, 1)
    double controlTerm; // m of band 1: 0.5 x (1.5 x lowBandControlA + lowBandControlB)
    double floorFactor; // clamp (1 - densityTerm^3, 0.63, 0.89)
    double followerRate; // 0.05 x densityTerm^3
    double lowBandGain[2]; // gain1
    double band1Driven[2]; // band 1 x gain1 x drive term
    double boostedLowBand[2]; // x1: the DC-blocked, trimmed and boosted low band (ring A's input)
    double lowBand[2]; // the low band before its -9 dB level step
    double bandStageOut[2]; // the stage's output
};

// The control term m of a band from its two control states of the previous step:
// 0.5 x (1.5 x A + B).
inline double controlTermFrom (const BandStageConstants& c, double a, double b) noexcept
{
    return c.controlScale * (c.controlWeightA * a + b);
}

// The gain law all four bands share, on one channel: the band's level (detector state plus control
// term), held up by the slow follower F (floor factor times F), smoothed at 250 Hz; 1 minus that is
// the gain, never below 0.
inline double bandGainLaw (const BandStageConstants& c, const BandStageSignals& terms, double level,
                           double& follower, double& smoother) noexcept
{
    ModelMath::follow (follower, level, terms.followerRate, terms.followerRate);
    const auto held = ModelMath::maxOf (level, terms.floorFactor * follower);
    const auto smoothed = runOnePoleLowPass (c.gainSmoother, smoother, held);
    return ModelMath::maxOf (1.0 - smoothed, 0.0);
}

struct BandStageState
{
    double driveSmoothed; // follows 5.623 x drive (0.208 s)
    double releaseFollower[2]; // F of the low band's gain law
    StereoFixedSectionState kWeighting[2]; // band 3's K-weighting: per section, both channels
    FourBandCrossover bandSplit;
    DCBlocker lowBandDcBlocker;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
        double gainSmoother[2]; // w1 of the 250 Hz smoother, per channel
        StereoFixedSectionState clipCorrection; // both channels
        StereoDelayLine<bandRingLength> lowRing; // ring A: the boosted low band
        StereoDelayLine<bandRingLength> upperRing; // ring B: the sum of the driven upper bands
    } kept;
};

void bandStageInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandStageUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

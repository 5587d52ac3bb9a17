#pragma once

#include "../Primitives/Crossover.h"
#include "../Primitives/DCBlocker.h"
#include "StageSupport.h"

// Band split and band gain stage: the four processing bands (120 Hz, 880 Hz, 5.5 kHz), the low
// band's gain, drive, trim, DC blocking and clipper, and the recombination of the low band with the
// processed upper bands through the 38-sample rings.

struct BandStageConstants
{
    double designRate = 48000.0;
    // Settings the four-band split is set up with; its stage gives the working ones every step.
    double bandSplitSetUpFrequencies[3] = { 0.0, 0.0, 0.0 };
    double bandSplitSetUpOrders[3] = { 1.0, 1.0, 1.0 };
    // Second-order Linkwitz-Riley at 120 Hz, 880 Hz and 5.5 kHz.
    double bandSplitFrequencies[3] = { 120.0, 880.0, 5500.0 };
    double bandSplitOrders[3] = { 2.0, 2.0, 2.0 };
};

struct BandStageSignals
{
    double bands[4][2];       // the four-band split, lowest first (bands 2 and 3 polarity-inverted)
    double band3Weighted[2];  // K-weighted band 3 plus the anti-denormal offset
    double densityTrim;       // clamp (densitySmoothed + 0.4, 0.2, 1)
    double controlTerm;       // m of band 1: 0.5 x (1.5 x lowBandControlA + lowBandControlB)
    double floorFactor;       // clamp (1 - densityTerm^3, 0.63, 0.89)
    double followerRate;      // 0.05 x densityTerm^3
    double lowBandGain[2];    // gain1
    double band1Driven[2];    // band 1 x gain1 x drive term
    double lowBand[2];        // the low band before its -9 dB level step
    double bandStageOut[2];   // the stage's output
};

struct BandStageState
{
    double driveSmoothed; // follows 5.623 x drive (0.208 s)
    FourBandCrossover bandSplit;
    DCBlocker lowBandDcBlocker;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void bandStageInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandStageUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

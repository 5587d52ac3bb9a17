#pragma once

#include "../Primitives/Crossover.h"
#include "../Primitives/DCBlocker.h"
#include "../Primitives/ShelvingFilter.h"
#include "StageSupport.h"

// Input conditioning and detail equaliser: anti-denormal noise, the lows and density followers,
// DC blocking, band limiting to 25 Hz .. 18.5 kHz, the optional bass band and the five-band detail
// equaliser whose lowest, presence and top bands are lifted by adaptive gains.

struct InputStageConstants
{
    double designRate = 48000.0;
    // Input low shelf: 0 dB at 37 Hz with slope 1.5, so it passes the signal unchanged.
    double lowShelfGainDb = 0.0;
    double lowShelfSlope = 1.5;
    double lowShelfFrequency = 37.0;
    // Five-band split: 85 Hz sixth-order Linkwitz-Riley, 2.8 and 3.5 kHz first-order Butterworth,
    // 13.5 kHz fourth-order Linkwitz-Riley.
    double detailSplitFrequencies[4] = { 85.0, 2800.0, 3500.0, 13500.0 };
    double detailSplitOrders[4] = { 6.0, 1.0, 1.0, 4.0 };
};

struct InputStageSignals
{
    double noiseValue;          // 0.1 x randomValue; 1e-9 x noiseValue is the anti-denormal offset
    double densityTerm;         // 0.5 .. 1: rises with the density follower, falls through 0.5 Hz
    double lowsShape;           // clamp (4 - lowsSmoothed^2, 1, 3)
    double bandLimitedInput[2]; // after DC blocking and the band limits, before the bass band
    double bass[2];             // band-pass A + 0.251188643150958 x band-pass B
    double detailBands[5][2];   // the five bands of the detail split, lowest first
    double detailEqOut[2];      // the stage's output
};

struct InputStageState
{
    double lowsSmoothed;    // follows the lows tunable (2.08 s)
    double densitySmoothed; // follows the clamped density tunable (0.208 s)
    DCBlocker dcBlocker;
    ShelvingFilter lowShelf;
    FiveBandCrossover detailSplit;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void inputStageInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void inputStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void inputStageUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

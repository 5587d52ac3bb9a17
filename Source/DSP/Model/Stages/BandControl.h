#pragma once

#include "StageSupport.h"

// Band gain control, detail gains and meter outputs: the adaptive detail and bass gains and the
// band boosts (used by the earlier stages in the next step), the two control states of every band,
// and the outputs bandGainDb, levellerGainDb and gateFlags. Arrays over bands 2 to 4 hold band 2
// at index 0.

struct BandControlConstants
{
};

struct BandControlSignals
{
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

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void bandControlInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandControlStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandControlUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

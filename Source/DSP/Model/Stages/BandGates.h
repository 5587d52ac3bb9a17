#pragma once

#include "StageSupport.h"

#include <cstdint>

// Band gates and sync level: per band, whether programme is present relative to the loudest band
// and to the freeze threshold, with hysteresis; and the sync level, a slow measure of how unevenly
// the energy is spread over the four bands (written to the outputs).

struct BandGatesConstants
{
};

struct BandGatesSignals
{
    double freezeFloorFlag;  // 1 while freezeEnvelope > 0.1
    double bandGateFlag[4];  // 1 while band k is open (the gateFlags outputs are the opposite)
    double gateSmoothed[4];  // 0.08 Hz smoothing of bandGateFlag
    double bandPeak[4];      // per-step peak of each band over both channels
};

struct BandGatesState
{
    std::uint8_t gateComparator[4]; // comparator bytes of the four gates (1 = above the reference)

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void bandGatesInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandGatesStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandGatesUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

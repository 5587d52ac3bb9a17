#pragma once

#include "../Primitives/Crossover.h"
#include "../Primitives/DCBlocker.h"
#include "../Primitives/ParametricEQ.h"
#include "../Primitives/ShelvingFilter.h"
#include "StageSupport.h"

// Mono bass, codec shaping and wideband gain control: the 150 Hz mono-bass split, the codec
// low-passes and 220 Hz equaliser, the codec choice, the wideband gain, the adaptive high-frequency
// roll-off and the pre-emphasis shelf.

struct CodecStageConstants
{
    double designRate = 48000.0;
    // Mono-bass split: second-order Linkwitz-Riley at 150 Hz.
    double monoSplitFrequency[1] = { 150.0 };
    double monoSplitOrder[1] = { 2.0 };
    // Codec equaliser, designed for 44.1 kHz: -4 dB at 220 Hz, 10 Hz wide; set up as a
    // pass-through (centre 0, gain 0).
    double codecEqRate = 44100.0;
    double codecEqBandwidth = 10.0;
    double codecEqCentre = 220.0;
    double codecEqGainDb = -4.0;
    // Side-chain equaliser: +25 dB at 17.5 kHz, 2 kHz wide.
    double sideEqBandwidth = 2000.0;
    double sideEqCentre = 17500.0;
    double sideEqGainDb = 25.0;
    // Pre-emphasis shelf: a very wide high shelf (slope 0.0085) at 19 kHz.
    double emphasisSlope = 0.0085;
    double emphasisFrequency = 19000.0;
};

struct CodecStageSignals
{
    double codecIndex;       // clamp (codec, 0, 3); its integer part selects the path
    double emphasisGainDb;   // 0, 2, 10 or 15 dB for codec choices 0 to 3
    double agcInput[2];      // the selected codec path before the wideband gain
    double codecStageOut[2]; // the stage's output
};

struct CodecStageState
{
    TwoBandCrossover monoSplit;
    ParametricEQ codecEq;
    DCBlocker sideDcBlocker;
    ParametricEQ sideEq;
    DeEmph preEmphasis;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void codecStageInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void codecStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void codecStageUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

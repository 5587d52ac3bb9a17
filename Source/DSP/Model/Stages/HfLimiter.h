#pragma once

#include "../Primitives/Crossover.h"
#include "../Primitives/ShelvingFilter.h"
#include "StageSupport.h"

// High-frequency limiter with pre- and de-emphasis: the 5.5 kHz / 12 kHz split, two band limiters
// on the mid and high bands, the recombination and the output de-emphasis.

struct HfLimiterConstants
{
    double designRate = 48000.0;
    // Three-band split: set up at first order, worked at fourth-order Linkwitz-Riley.
    double hfSplitFrequencies[2] = { 5500.0, 12000.0 };
    double hfSplitSetUpOrders[2] = { 1.0, 1.0 };
    double hfSplitOrders[2] = { 4.0, 4.0 };
    // De-emphasis shelves: the pre-emphasis shelf's slope and frequency.
    double deEmphasisSlope = 0.0085;
    double deEmphasisFrequency = 19000.0;
};

struct HfLimiterSignals
{
    double hfLimiterOut[2];  // the recombined bands
    double deEmphasisOut[2]; // the same after the output de-emphasis
};

struct HfLimiterState
{
    double highsSmoothed; // follows the highs tunable (2.08 s)
    ThreeBandCrossover hfSplit;
    DeEmph detectorDeEmphasis;
    DeEmph outputDeEmphasis;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void hfLimiterInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void hfLimiterStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void hfLimiterUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

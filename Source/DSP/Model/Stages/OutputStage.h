#pragma once

#include "StageSupport.h"

// Output samples: draws the random value of the next step and forms the output pair from the
// look-ahead limiter's delay line and divisors, the ceiling and the output gain.

struct OutputStageConstants
{
    // Restores the level the limiter's side chain was scaled by (+16.3 dB), so that a peak held at
    // the limiter's threshold leaves at the ceiling.
    double limiterMakeUp = 6.53131;
};

struct OutputStageSignals
{
};

struct OutputStageState
{
    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void outputStageInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void outputStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void outputStageUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

#pragma once

#include "../Primitives/DCBlocker.h"
#include "../Primitives/MovingAverage.h"
#include "StageSupport.h"

// Loudness leveller and freeze gate: a K-weighted fast gain per channel, the leveller sensitivity,
// the slow layer on the loudness of the leveller's own output (measured one step late, by
// levellerFeedbackStep at the start of the step) and the freeze gate on the band-limited input.

struct LevellerConstants
{
    double longAverageLambda = 1.0;  // forgetting factors the moving averages are set up with
    double shortAverageLambda = 1.0;
};

struct LevellerSignals
{
    double levellerInput[2];    // deEmphasisOut for codec choices above 0.5, else hfLimiterOut
    double levellerCore[2];     // leveller output before the sensitivity follower
    double levellerOut[2];      // leveller output
    double levellerGainTerm[2]; // W of the fast gain 1 / (1 + W)
    double levellerDivisor;     // the slow gain divisor (max of its two smoothers)
    double outputLoudnessDb;    // loudness of the previous step's output
    double longTermLoudness;
    double freezeEnvelope;      // 500 Hz low-pass of the normalised input peak
    double freezeFlag;          // 1 while the freeze gate sees programme
};

struct LevellerState
{
    double lufsDriveSmoothed; // follows the lufsDrive tunable (2.08 s)
    DCBlocker detectorDcBlocker;
    MovingAverage longAverage;
    MovingAverage shortAverage;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void levellerInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
// Runs first in every step: the K-weighting of the previous step's leveller output.
void levellerFeedbackStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void levellerStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void levellerUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

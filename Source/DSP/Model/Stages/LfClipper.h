#pragma once

#include "StageSupport.h"

// Low-frequency clipper and loudness-target gain: a linear-phase 400 Hz split whose low part is
// clipped at +/-0.1, the clipped-off part smoothed by a linear-phase 800 Hz low-pass and added to
// the input delayed by 202 samples; then +13.4 dB times the gain that follows the loudness target.

struct LfClipperConstants
{
};

struct LfClipperSignals
{
    double lfClipperOut[2];
};

struct LfClipperState
{
    double targetGain; // follows the loudness target (0.298 s)

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void lfClipperInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void lfClipperStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void lfClipperUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

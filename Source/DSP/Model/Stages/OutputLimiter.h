#pragma once

#include "StageSupport.h"

// Stereo gain, output filter and look-ahead limiter: a very slow common gain between -3 and 0 dB
// from the side-to-mid ratio, the output elliptic low-pass, and a look-ahead peak limiter per
// channel whose smoothed divisors the output samples use. Writes limiterGainDb.

struct OutputLimiterConstants
{
};

struct OutputLimiterSignals
{
    double stereoGain;         // 0.707 .. 1, common to both channels
    double outputFilterOut[2]; // the limiter's audio and side-chain input
    double limiterDivisor[2];  // smoothed gain divisor of each channel
    double outputCeiling;      // 0.906776 x truePeak
};

struct OutputLimiterState
{
    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void outputLimiterInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void outputLimiterStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void outputLimiterUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

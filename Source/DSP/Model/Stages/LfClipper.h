#pragma once

#include "../Primitives/DelayLine.h"
#include "../Primitives/KaiserDesign.h"
#include "StageSupport.h"

// Low-frequency clipper and loudness-target gain: a linear-phase 400 Hz split whose low part is
// clipped at +/-0.1, the clipped-off part smoothed by a linear-phase 800 Hz low-pass and added to
// the input delayed by 202 samples; then +13.4 dB times the gain that follows the loudness target.

inline constexpr std::size_t lfClipperTaps = 203;
inline constexpr std::size_t lfClipperDelay = 202; // the two filters' delays, 101 + 101

struct LfClipperConstants
{
    // Kaiser-windowed sinc low-passes (beta 11.2) with their edges at 400 Hz and 800 Hz, scaled
    // to unit gain at 0 Hz: both symmetric, so each delays by exactly 101 samples.
    FirTaps<lfClipperTaps> lfSplitFir = KaiserDesign::lowPass<lfClipperTaps> (400.0, 48000.0, 11.2);
    FirTaps<lfClipperTaps> lfExcessFir = KaiserDesign::lowPass<lfClipperTaps> (800.0, 48000.0, 11.2);

    double clipLimit = 0.1; // -20 dB; the lower limit is -1 x this
    double clipLowerFactor = -1.0;
    double targetRate = 7.0e-05; // 0.298 s
    double dualMonoTargetShare = 0.5;
    double outputGain = 4.67735; // +13.4 dB
};

struct LfClipperSignals
{
    double lfClipperOut[2];
};

struct LfClipperState
{
    StereoFirFilter<lfClipperTaps> lfSplitFir; // the stage's input history
    StereoFirFilter<lfClipperTaps> lfExcessFir; // the clipped-off excess history
    StereoDelayLine<lfClipperDelay> clipperDelay;
    double targetGain; // follows the loudness target (0.298 s)

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void lfClipperInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void lfClipperStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void lfClipperUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

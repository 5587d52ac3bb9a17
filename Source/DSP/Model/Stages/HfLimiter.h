#pragma once

#include "../Primitives/Crossover.h"
#include "../Primitives/FixedFilters.h"
#include "../Primitives/ModelMath.h"
#include "../Primitives/ShelvingFilter.h"
#include "AllPassPeak.h"
#include "StageSupport.h"

#include <cstdint>

// High-frequency limiter with pre- and de-emphasis: the 5.5 kHz / 12 kHz split, two band limiters
// on the mid and high bands, the recombination and the output de-emphasis. The band below 5.5 kHz
// keeps its magnitude (it passes the all-pass of both crossover points). The limiters' detectors
// see their band divided by a slow level of the de-emphasised upper bands, scaled by the smoothed
// highs setting, so they act on high-frequency content that jumps above that level.
// Arrays over the two limiters hold the mid band (5.5 to 12 kHz) at index 0, the high band at 1.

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
    // The output de-emphasis gives back this much less for codec indices above 2.
    double deEmphasisLiftDb = 2.0;

    // Detector high-pass: tenth-order elliptic, 80 dB down to 165.5 Hz, 0.001 dB ripple from
    // 220 Hz, -3 dB at 205.1 Hz. Direct form II with input gain, numerators (1, b1, 1).
    FixedSection detectorHighPass[5] = {
        { 1.228041150189327, -1.9912345704879424, 0.992010636988935, 1.0, -1.9995984266845197, 1.0 },
        { 1.660285512021908, -1.9805571259133736, 0.9814688104278267, 1.0, -1.9997170248087501, 1.0 },
        { 2.854872131272213, -1.9582390529822242, 0.9594599199093382, 1.0, -1.9998685158208278, 1.0 },
        { 10.77431534905934, -1.9225713863487943, 0.9242955645014217, 1.0, -1.9999831195906892, 1.0 },
        { 0.014798072579938003, -1.9970321306493828, 0.9977580797142152, 1.0, -1.999538096939661, 1.0 },
    };

    double highsRate = 1.0e-5; // highsSmoothed: 2.08 s

    // Divisor followers: +8 dB of the detector, rise 250 ms, fall 700 ms, never below 1.
    double divisorScaleMusic = 2.51189;
    double divisorScaleSpeech = 2.51189;
    double divisorRise = 8.333e-05;
    double divisorFall = 2.976e-05;
    double divisorFloor = 1.0;

    // Codec trim of the detector input.
    double trimChoice0 = 0.85;
    double trimChoices12 = 0.85;
    double trimChoice3 = 0.65;
    double highBandDivisorScale = 1.1885; // +1.5 dB more divisor for the high band

    // Band limiters.
    AllPassPeakConstants peakDetector;
    double threshold = 2.5;
    double overFloor = 1.0e-5;
    double flagGain = 1.05;
    double flagHysteresis = ModelMath::hysteresis007;
    double holdRise = 1.0;
    double holdTimeMs = 15.0; // hold decay, through the time-constant routine
    double samplesPerMs = 48.0;
    double holdThreshold = 0.99999; // the level does not fall while the hold is above this
    double levelRise = 0.1;
    double levelFall = 0.001;
    OnePole averageSmoother = { 0.00013088256215979698, 0.9997382348756805 }; // bilinear low-pass, 2 Hz
    double averageWeight = 0.707;
    double reductionScale[2] = { 0.8, 0.65 };
    double reductionOffset = 0.0;
    double reductionFloor = 1.0e-5;
    OnePole reductionSmoother = { 0.0013072864516988417, 0.9973854270966023 }; // bilinear low-pass, 20 Hz
};

struct HfLimiterSignals
{
    double bands[3][2]; // the three-band split, lowest first
    double detector[2]; // q: the de-emphasised, high-passed upper bands
    double hfDivisor[2];
    double limiterGain[2][2]; // limiter, channel: 1 / (1 + gain reduction)
    double hfLimiterOut[2]; // the recombined bands
    double deEmphasisOut[2]; // the same after the output de-emphasis
};

struct HfLimiterState
{
    double highsSmoothed; // follows the highs tunable (2.08 s)
    ThreeBandCrossover hfSplit;
    DeEmph detectorDeEmphasis;
    double divisor[2]; // D per channel
    AllPassPeakState peakAllPass[2]; // per limiter, both channels
    double level[2][2]; // L: limiter, channel
    double hold[2][2];
    DeEmph outputDeEmphasis;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
        StereoFixedSectionState detectorHighPass[5]; // per section, both channels
        std::uint8_t flag[2][2]; // limiter, channel
        double average[2]; // w1 of each limiter's 2 Hz smoother
        double reduction[2][2]; // w1 of the 20 Hz smoothers: limiter, channel
    } kept;
};

void hfLimiterInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void hfLimiterStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void hfLimiterUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

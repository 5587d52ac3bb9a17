#pragma once

#include "../Primitives/Crossover.h"
#include "../Primitives/DCBlocker.h"
#include "../Primitives/FixedFilters.h"
#include "../Primitives/ModelMath.h"
#include "../Primitives/ParametricEQ.h"
#include "../Primitives/ShelvingFilter.h"
#include "AllPassPeak.h"
#include "StageSupport.h"

#include <cstdint>

// Mono bass, codec shaping and wideband gain control: the 150 Hz mono-bass split, the codec
// low-passes and 220 Hz equaliser, the codec choice, the wideband gain, the adaptive high-frequency
// roll-off and the pre-emphasis shelf. The gain control's detector and state advance in the
// stage's end-of-step update, once the leveller has produced its gain term.
//
// The codec tunable is used as codecIndex = clamp (codec, 0, 3). Its whole part picks the codec
// path, the pre-emphasis gain and the limiter trim; the roll-off and the shelves are switched by
// codecIndex > 0.5, and the de-emphasis lift by codecIndex > 2. Both readings agree for the whole
// numbers the engine sends.

struct CodecStageConstants
{
    double designRate = 48000.0;

    // Mono-bass split: second-order Linkwitz-Riley at 150 Hz.
    double monoSplitFrequency[1] = { 150.0 };
    double monoSplitOrder[1] = { 2.0 };
    double monoMix = 0.5; // mono = monoMix x (left + right) of the low band

    // Codec low-pass A: tenth-order elliptic, 0.1 dB ripple to 17.5 kHz (-0.1 dB at 0 Hz), 60 dB
    // down from 18.32 kHz, -3 dB at 17.60 kHz. Direct form II with input gain, numerators (1, b1, 1).
    FixedSection codecLowPassA[5] = {
        { 1.066673107185085, 1.2081091210052601, 0.892060433382478, 1.0, 1.555543251023158, 1.0 },
        { 1.298437158921241, 0.9787589741151581, 0.7491264919040217, 1.0, 1.6638285511126687, 1.0 },
        { 1.816356996695811, 0.5136685325001897, 0.47119125670699563, 1.0, 1.8287219416932932, 1.0 },
        { 4.773854752298243, -0.12189105415938227, 0.09469426687173566, 1.0, 1.9763679161622358, 1.0 },
        { 0.006341764045134193, 1.311662611525189, 0.9697734809239074, 1.0, 1.506841110340949, 1.0 },
    };
    // Codec low-pass B: the same design to 15.0 kHz, 60 dB down from 16.15 kHz, -3 dB at 15.13 kHz.
    FixedSection codecLowPassB[5] = {
        { 0.9779813101007934, 0.6493334830960295, 0.8621446666800245, 1.0, 1.1925914599990435, 1.0 },
        { 1.1115256164150196, 0.3886219273619394, 0.7013498340580904, 1.0, 1.3814975219924015, 1.0 },
        { 1.359597379458129, -0.06545634526301378, 0.43883364213097964, 1.0, 1.6778046139851233, 1.0 },
        { 3.0238734651059787, -0.5612488870549245, 0.15659653424064846, 1.0, 1.9545630229083901, 1.0 },
        { 0.005311347953126994, 0.7708923132147599, 0.9599484090356584, 1.0, 1.1085539208788082, 1.0 },
    };

    // Codec equaliser, designed for 44.1 kHz and run at 48 kHz: -4 dB at 220 Hz, 10 Hz wide at
    // -2 dB (so 239.5 Hz and 10.9 Hz here). Set up as a pass-through (centre 0, gain 0).
    double codecEqRate = 44100.0;
    double codecEqBandwidth = 10.0;
    double codecEqCentre = 220.0;
    double codecEqGainDb = -4.0;

    // Side chain of the roll-off control.
    double sideNoiseScale = 1.0e-9; // anti-denormal offset, times noiseValue
    // Second-order Butterworth high-pass at 700 Hz (Q 0.7071), numerator (1, -2, 1).
    FixedSection sideHighPass = { 0.9372603902698926, -1.8705806407352792, 0.8784609203442911, 1.0, -2.0, 1.0 };
    // First-order bilinear high-pass at 200 Hz.
    OnePole sideOnePoleHighPass = { 0.9870784354608405, 0.974156870921681 };
    double sideLevelGain = 11.0;
    double sideLevelFloor = 0.01;
    double sideLevelRise = 0.001; // toward half the detected level from below: 500 samples
    double sideLevelFall = 5.0e-5;
    double sideNormaliseScale = 0.5; // n = h / (sideNormaliseScale x hfSideLevel)
    // Side-chain equaliser: +25 dB at 17.5 kHz, 2 kHz wide at +12.5 dB, at 48 kHz.
    double sideEqBandwidth = 2000.0;
    double sideEqCentre = 17500.0;
    double sideEqGainDb = 25.0;
    double hfPeakInputGain = 1.75;
    AllPassPeakConstants hfPeakDetector;

    // Roll-off control.
    double peakClampLow = 0.1;
    double peakClampHigh = 1.0;
    double peakAverageRise = 0.005; // 4.2 ms
    double peakAverageFallFactor = 1.0e-4; // fall rate = rise x this: 41.7 s
    double peakFollowerRise = 1.0;
    double peakFollowerFall = 1.0e-5; // 2.08 s
    double peakAverageWeight = 0.7;
    double rollOffFloor = 0.01;

    // Pre-emphasis: a very wide high shelf (cookbook slope 0.0085) at 19 kHz, per codec choice.
    double emphasisGainsDb[4] = { 0.0, 2.0, 10.0, 15.0 };
    double emphasisSlope = 0.0085;
    double emphasisFrequency = 19000.0;

    // Wideband gain control.
    double agcLevelFloor = 1.0e-4;
    OnePole agcSlowSmoother = { 6.544941858527898e-06, 0.9999869101162829 }; // bilinear low-pass, 0.1 Hz
    OnePole agcFastSmoother = { 0.0013072864516988417, 0.9973854270966023 }; // bilinear low-pass, 20 Hz
    double releaseSlowWeight = 0.7;
    double releaseThresholdFloor = 0.02;
    double releaseHysteresis = ModelMath::hysteresis007;
    double agcTargetGainMusic = 8.0;
    double agcTargetGainSpeech = 0.8;
    double agcRiseMusic = 0.0001389; // 0.15 s
    double agcRiseSpeech = 0.0005952; // 35 ms
    double agcFallFast = 8.333e-05; // 0.25 s
    double agcFallSlow = 1.042e-05; // 2.0 s
};

struct CodecStageSignals
{
    double codecIndex; // clamp (codec, 0, 3)
    double emphasisGainDb; // 0, 2, 10 or 15 dB for codec choices 0 to 3
    double monoBassOut[2]; // after the optional mono low band
    double agcInput[2]; // the selected codec path before the wideband gain
    double agcGain; // 1 / (1 + agcState)
    double hfPeak[2]; // peak of the normalised, equalised side chain
    double rollOffCoefficient[2]; // 0.01 .. 1: 1 passes everything
    double rollOffOut[2]; // the gained signal, rolled off for codec choices above 0.5
    double codecStageOut[2]; // the stage's output
};

struct CodecStageState
{
    TwoBandCrossover monoSplit;
    ParametricEQ codecEq;
    double agcState; // W of the wideband gain 1 / (1 + W)
    DCBlocker sideDcBlocker;
    double hfSideLevel;
    ParametricEQ sideEq;
    AllPassPeakState hfPeakAllPass; // both channels
    double hfPeakAverage;
    double hfPeakFollower[2];
    // Channel, first/second one-pole. Unlike the stage's fixed filter sections they restart from
    // zero at initialize, with the followers that steer them.
    double rollOff[2][2];
    DeEmph preEmphasis;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
        StereoFixedSectionState codecLowPassA[5]; // per section, both channels
        StereoFixedSectionState codecLowPassB[5];
        StereoFixedSectionState sideHighPass;
        double sideOnePoleHighPass[2];
        double agcLevelSlow; // w1 of the 0.1 Hz smoother
        double agcLevelFast; // w1 of the 20 Hz smoother
        std::uint8_t agcFastRelease;
    } kept;
};

void codecStageInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void codecStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void codecStageUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

// The codec choice of a codecIndex: its whole part, 0 to 3 (0 for NaN).
inline int codecChoice (double codecIndex) noexcept
{
    return codecIndex >= 3.0 ? 3 : (codecIndex >= 2.0 ? 2 : (codecIndex >= 1.0 ? 1 : 0));
}

#pragma once

#include "../Primitives/DelayLine.h"
#include "../Primitives/FixedFilters.h"
#include "../Primitives/KaiserDesign.h"
#include "../Primitives/ModelMath.h"
#include "StageSupport.h"

#include <cstdint>

// Stereo gain, output filter and look-ahead limiter: a very slow common gain between -3 and 0 dB
// from the side-to-mid ratio, the output elliptic low-pass, and a look-ahead peak limiter per
// channel whose smoothed divisors the output samples use. Writes limiterGainDb.
//
// The limiter's side chain takes the largest magnitude among sixteen progressively phase-rotated
// copies of the filtered signal (a peak estimate that sees between the samples), its level in
// decibels, the maximum over the last 32 samples, and a level per channel with instant attack and
// a release that acts only once the windowed level has fallen well below it. Its gain divisors are
// smoothed by a 103-tap bell; the audio is delayed by 83 samples, the window's 32 plus the bell's
// 51. That alignment, together with the phase rotators' own delay, is what keeps the output under
// the ceiling: change none of the three alone.

inline constexpr std::size_t limiterWindowLength = 32;
inline constexpr std::size_t divisorFirTaps = 103;
inline constexpr std::size_t limiterDelayLength = 83;
inline constexpr int phaseRotatorPairs = 15;

struct OutputLimiterConstants
{
    // Stereo gain.
    FixedSection stereoHighPass {
        0.9681229787301855, -1.9352295547066953, 0.9372623602140466, 1.0, -2.0, 1.0
    }; // 350 Hz
    FixedSection ratioLowPass { 6.851355141325679e-08, -1.9992595195441227, 0.9992597935983283, 1.0, 2.0, 1.0 }; // 4 Hz
    FixedSection gainLowPass { 6.851355141325679e-08, -1.9992595195441227, 0.9992597935983283, 1.0, 2.0, 1.0 }; // 4 Hz
    FixedSection midLowPass { 4.2832859984208745e-09, -1.9998148798781052, 0.9998148970112494, 1.0, 2.0, 1.0 }; // 1 Hz
    double stereoPeakGain = 5.0; // +14 dB
    double stereoPeakFloor = 0.05;
    double envelopeHysteresis = ModelMath::fixedPoint (2748779069u, 38); // 0.01
    double envelopeReleaseShare = 0.25;
    double envelopeAttackRate = 0.01; // 2.07 ms
    double envelopeReleaseRate = 5.0e-06; // 4.17 s
    double normaliseShare = 0.5;
    double ratioGain = 1.99526; // +6 dB
    double ratioFloor = 0.001;
    double ratioMin = 0.707;
    double ratioMax = 1.2;
    double midGateThreshold = 0.1;
    double midGateHysteresis = ModelMath::hysteresis007;
    double stereoFollowerRate = 4.17e-05; // 0.5 s
    double stereoGainMin = 0.707; // -3 dB
    double stereoGainMax = 1.0;

    // Output filter: elliptic low-pass of order 10, 0.1 dB ripple to 19 kHz, 85 dB from 19.79 kHz.
    FixedSection outputFilter[5] {
        { 1.1132551540481628, 1.4900858219542044, 0.9112760413359738, 1.0, 1.7377477474556988, 1.0 },
        { 1.4145887686425425, 1.2982835994359772, 0.7873955792893378, 1.0, 1.8040876141536795, 1.0 },
        { 2.150729067967224, 0.8733397670525995, 0.5219074396481301, 1.0, 1.90202315610765, 1.0 },
        { 6.323027972986894, 0.19251917136695743, 0.09931871184467085, 1.0, 1.9867011270810857, 1.0 },
        { 0.0064919447684122075, 1.5757329436355285, 0.9754927091770142, 1.0, 1.7073677764889048, 1.0 },
    };

    // Limiter side chain.
    double sideChainGain = 6.83912; // +16.7 dB
    double sideChainTrim = 1.07152; // +0.6 dB
    double phaseRotatorCoefficient = 0.035;
    double peakGain = 1.1220184543019633; // +1 dB
    double peakFloor = 1.0e-05;
    double levelOffsetDb = 1.0;
    double levelFloorDb = 1.0;
    double flagFactor = 1.25;
    double flagHysteresis = ModelMath::hysteresis007;
    double holdUpRate = 1.0;
    double holdDownRate = 0.001389; // 15 ms
    double holdLimit = 0.99999;
    double levelUpRate = 1.0;
    double levelReleaseRate = 0.002; // 10.4 ms
    double floorUpRate = 0.0004167; // 50 ms
    double floorDownRate = 0.0005952; // 35 ms
    double floorShareDualMono = 0.9;
    double floorShareMusic = 0.8;
    double floorShareSpeech = 0.65;
    double reductionOffsetDb = 1.0;
    double divisorFloor = 1.0e-07;
    // The divisors' smoothing bell: a Kaiser window of 103 points (beta 11.945) scaled to unit
    // sum; -3 dB at 446 Hz, delay 51 samples.
    FirTaps<divisorFirTaps> divisorFir = KaiserDesign::bell<divisorFirTaps> (11.945);

    double ceilingTrim = 0.906776; // -0.85 dB
    double meterOffset = 2.220446049250313e-16;
};

struct OutputLimiterSignals
{
    double stereoGain; // 0.707 .. 1, common to both channels
    double outputFilterOut[2]; // the limiter's audio and side-chain input
    double limiterDivisor[2]; // smoothed gain divisor of each channel
    double outputCeiling; // 0.906776 x truePeak
};

struct OutputLimiterState
{
    double stereoEnvelope;
    double stereoFollower;
    StereoPair phaseRotator[2 * phaseRotatorPairs]; // per all-pass: left and right
    // Sliding maximum over the last 32 levels: the levels of both channels and the slot of the
    // next write. Zeros never win, as every level is at least 1.
    StereoPair limiterPeakWindow[limiterWindowLength];
    std::size_t windowSlot;
    double limiterHold[2];
    double limiterLevel[2];
    double limiterFloorState;
    ModelMath::LastResult meterLevel; // the limiter meter's level in dB
    StereoFirFilter<divisorFirTaps> divisorFir;
    StereoDelayLine<limiterDelayLength> limiterDelay;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
        StereoFixedSectionState stereoHighPass; // both channels
        std::uint8_t attackFlag, releaseFlag;
        FixedSectionState ratioLowPass, midLowPass, gainLowPass;
        std::uint8_t midGate;
        StereoFixedSectionState outputFilter[5]; // per section, both channels
        std::uint8_t limiterFlag[2];
    } kept;
};

void outputLimiterInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void outputLimiterStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void outputLimiterUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

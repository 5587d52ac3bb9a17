#pragma once

#include "../Primitives/DCBlocker.h"
#include "../Primitives/FixedFilters.h"
#include "../Primitives/ModelMath.h"
#include "StageSupport.h"

// Wideband compressor: the leveller's output over its slow divisor (in dual-mono mode the
// leveller core instead), a high-passed level detector, a slow gain-reduction level with a fast
// over-gate, the gain 1 / (1 + W) with +4 dB make-up, and DC blocking.

struct WidebandCompressorConstants
{
    // The ceiling follower's target is 0.906776 x 1.46218; the record holds the second factor once
    // per position of the music-mode switch.
    double ceilingTrim = 0.906776;
    double ceilingFactorMusic = 1.46218;
    double ceilingFactorSpeech = 1.46218;
    double ceilingRate = 1.0e-05; // 2.08 s

    double dualMonoTrim = 0.707946; // -3 dB on the leveller core
    double dualMonoInputGain = 0.5;
    double inputGain = 1.12202; // +1 dB

    // Level detector: 100 Hz second-order Butterworth high-pass, +34.9 dB.
    FixedSection detectorHighPass { 0.9907866979404268, -1.981488509144573, 0.9816582826171341, 1.0, -2.0, 1.0 };
    double detectorGain = 55.59042572704034;
    double overGateDb = 15.0;
    double gatedFactor = 1.0e-12;
    OnePole overSmoother { 0.0002944376007560883, 0.9994111247984877 }; // 4.5 Hz
    OnePole envelopeSmootherA { 0.00013088256215979698, 0.9997382348756805 }; // 2 Hz
    OnePole envelopeSmootherB { 9.816513340062692e-05, 0.9998036697331988 }; // 1.5 Hz
    double envelopeShare = 0.6;
    double heldEnvelopeTrim = 0.17782794100389226; // -15 dB
    double heldGateDb = 1.5;

    // Gain-reduction level.
    double reductionGateDb = 5.0;
    double reductionGatedFactor = 1.0e-10;
    double reductionUpRate = 8.333e-05; // 0.25 s
    double reductionDownRate = 4.167e-05; // 0.5 s
    double activityScale = 18.0;

    double gainTermFloor = 1.0e-11;
    double makeUp = 1.5848931924611136; // +4 dB
};

struct WidebandCompressorSignals
{
    double widebandCompressorOut[2]; // after the output DC blocker
    double widebandGainTerm[2]; // W of the gain 1 / (1 + W)
    double widebandEnvelope[2]; // this step's envelope, the state of the next step
};

struct WidebandCompressorState
{
    double ceilingFollower;
    DCBlocker inputDcBlocker;
    DCBlocker outputDcBlocker;
    double widebandEnvelope[2]; // as left by the previous step
    double heldEnvelope[2]; // 0.1778 x the envelope of two steps earlier
    double widebandReduction; // slow gain-reduction level in dB
    ModelMath::LastResult gainPower; // 10^(dB/20) of the gain, shared by both channels

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
        StereoFixedSectionState detectorHighPass; // both channels
        double overSmoother[2];
        double envelopeSmootherA[2];
        double envelopeSmootherB[2];
    } kept;
};

void widebandCompressorInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void widebandCompressorStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void widebandCompressorUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

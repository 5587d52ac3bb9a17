#pragma once

#include "../Primitives/DCBlocker.h"
#include "../Primitives/FixedFilters.h"
#include "../Primitives/ModelMath.h"
#include "../Primitives/MovingAverage.h"
#include "StageSupport.h"

// Loudness leveller and freeze gate: a K-weighted fast gain per channel, the leveller sensitivity,
// the slow layer on the loudness of the leveller's own output (measured one step late, by
// levellerFeedbackStep at the start of the step) and the freeze gate on the band-limited input.
//
// Fast layer: the K-weighted level of each channel, smoothed in decibels, sets the gain
// 1 / (1 + W) with W = 10^(level/20) - 1 (smoothed). Slow layer: the K-weighted loudness of the
// previous step's output feeds two exponentially weighted moving averages whose forgetting factors
// switch with the programme; their long-term value becomes the divisor that the wideband
// compressor applies. The freeze gate holds the long average while the input is silent.

struct LevellerConstants
{
    double longAverageLambda = 1.0; // forgetting factors the moving averages are set up with
    double shortAverageLambda = 1.0;

    // Fast detector: 100 Hz second-order Butterworth high-pass, then K-weighting.
    FixedSection detectorHighPass { 0.9907866979404268, -1.981488509144573, 0.9816582826171341, 1.0, -2.0, 1.0 };
    double detectorTrim = 0.7079457843841379; // -3 dB
    double detectorGain = 11.220184543019636; // +21 dB
    OnePole levelSmoother { 0.0002944376007560883, 0.9994111247984877 }; // 4.5 Hz
    OnePole levelSmoother2 { 9.816513340062692e-05, 0.9998036697331988 }; // 1.5 Hz
    double slewUpRate = 4.167e-05; // 0.5 s
    double slewDownRate = 2.604e-05; // 0.8 s
    double slewWeight = 0.5;
    double smoothedWeight = 0.8;
    double gainTermFloor = 1.0e-7;
    OnePole gainSmoother { 0.08966060458566984, 0.8206787908286604 }; // 1500 Hz

    // Sensitivity and trims.
    double lufsDriveRate = 1.0e-05; // 2.08 s
    double inputTrim = 0.89; // -1.01 dB
    double modeLift = 1.1885022274370185; // +1.5 dB, before or after the sensitivity by music mode
    double coreTrim = 0.668344; // -3.5 dB
    double densityTrimOffset = 1.4;
    double densityTrimScale = 1.4;
    double densityTrimBias = 0.4;
    double densityFactorMin = 0.1;
    double densityFactorMax = 1.0;

    // Output loudness, one step late.
    double feedbackGain = 9.660508789898133; // +19.7 dB
    double feedbackWeight = 3.0;
    double loudnessOffset = 0.2;
    double loudnessFloor = 1.0;
    double dualMonoLoudnessScale = 0.001;

    // Output activity.
    OnePole outputEnvelope { 0.006502518659224336, 0.9869949626815514 }; // 100 Hz
    OnePole slowEnvelopeA { 7.853975465478191e-07, 0.9999984292049069 }; // 0.012 Hz
    OnePole slowEnvelopeB { 1.9634568563607228e-05, 0.9999607308628727 }; // 0.3 Hz
    OnePole slowEnvelopeC { 6.544556364111284e-05, 0.9998691088727178 }; // 1 Hz
    double slowLevelTrim = 0.595662; // -4.5 dB
    double activityFloor = 0.005623413251903491; // -45 dB

    // Freeze gate.
    OnePole freezeHighPass { 0.9967381703212959, 0.9934763406425917 }; // 50 Hz
    OnePole freezeLowPass { 0.33754015188354686, 0.32491969623290634 }; // 7.2 kHz
    OnePole freezeEnvelopeSmoother { 0.031698896003969315, 0.9366022079920615 }; // 500 Hz
    double freezeThresholdLift = 5.623413251903491; // +15 dB
    double freezePeakFloor = 1.0e-05;
    double freezeAverageRate = 0.0006; // times densityTerm^3
    double freezeAverageShare = 0.7;
    double freezeFloor = 0.1; // 5 dB below the threshold

    // Long-term averages.
    double peakGain = 14.791083881682072; // +23.4 dB
    OnePole peakLowPass { 0.01292156453915951, 0.9741568709216809 }; // 200 Hz
    double peakUpRate = 0.01;
    double peakDownRate = 2.5e-06;
    double longRiseScale = 0.5;
    double longRiseMin = 0.0001;
    double longRiseMax = 2.0;
    double longLambdaMin = 0.99995;
    double longLambdaMax = 0.99999995;
    double longFallLambda = 0.9999995;
    double longHoldLambda = 1.0;
    double fallPeakShare = 0.31622776601683794; // -10 dB
    double fallPeakFloor = 0.0003;
    double shortRiseScale = 0.55;
    double shortRiseMin = 0.0001;
    double shortRiseMax = 100.0;
    double shortLambdaMin = 0.9995;
    double shortLambdaMax = 0.999995;
    double shortAverageShare = 0.5;

    // Divisor.
    double followerUpRate = 0.0005;
    double followerDownRate = 2.5e-06;
    double followerHoldFactor = 2.5e-06;
    double followerMargin = 1.05925; // +0.5 dB
    double divisorSlope = 1.05;
    double divisorOffset = 2.0;
    double divisorFloorDb = 0.08;
    OnePole divisorSmootherFast { 4.5812793988656474e-05, 0.9999083744120226 }; // 0.7 Hz
    OnePole divisorSmootherSlow { 1.9634568563607228e-05, 0.9999607308628727 }; // 0.3 Hz
};

struct LevellerSignals
{
    double levellerInput[2]; // deEmphasisOut for codec choices above 0.5, else hfLimiterOut
    double levellerCore[2]; // leveller output before the sensitivity follower
    double levellerOut[2]; // leveller output
    double levellerGainTerm[2]; // W of the fast gain 1 / (1 + W)
    double levellerDivisor; // the slow gain divisor (max of its two smoothers)
    double outputLoudnessDb; // loudness of the previous step's output
    double longTermLoudness;
    double freezeEnvelope; // 500 Hz low-pass of the normalised input peak
    double freezeFlag; // 1 while the freeze gate sees programme
    double longAverage; // this step's outputs of the two moving averages
    double shortAverage;
};

struct LevellerState
{
    double lufsDriveSmoothed; // follows the lufsDrive tunable (2.08 s)
    DCBlocker detectorDcBlocker;
    StereoFixedSectionState detectorKWeighting[2]; // per section, both channels
    double slewFollower[2];
    double levellerFeedback[2]; // 9.66 x the previous step's levellerOut
    StereoFixedSectionState feedbackKWeighting[2]; // per section, both channels
    StereoFixedSectionState freezeKWeighting[2];
    double freezeAverage;
    double peakFollower;
    MovingAverage longAverage;
    MovingAverage shortAverage;
    double previousLongAverage; // longAverage of the previous step
    double previousShortAverage[2]; // shortAverage one and two steps back
    double previousLongTermScaled; // 1.05925 x the previous step's longTermLoudness
    double longTermFollower;
    ModelMath::LastResult divisorPower; // 10^(dB/20) of the divisor

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
        StereoFixedSectionState detectorHighPass; // both channels
        double levelSmoother[2];
        double levelSmoother2[2];
        double gainSmoother[2];
        double outputEnvelope;
        double slowEnvelopeA, slowEnvelopeB, slowEnvelopeC;
        StereoPair freezeHighPass; // both channels
        StereoPair freezeLowPass;
        double freezeEnvelope;
        double peakLowPass;
        double divisorSmootherFast, divisorSmootherSlow;
    } kept;
};

void levellerInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
// Runs first in every step: the K-weighting of the previous step's leveller output.
void levellerFeedbackStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void levellerStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void levellerUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

#pragma once

#include "../Primitives/Crossover.h"
#include "../Primitives/DCBlocker.h"
#include "../Primitives/FixedFilters.h"
#include "../Primitives/ShelvingFilter.h"
#include "StageSupport.h"

#include <cstdint>

// Input conditioning and detail equaliser: anti-denormal noise, the lows and density followers,
// DC blocking, band limiting to 25 Hz .. 18.5 kHz, the optional bass band and the five-band detail
// equaliser whose lowest, presence and top bands are lifted by adaptive gains (the gains are
// computed by the band control stage in the previous step).

struct InputStageConstants
{
    double designRate = 48000.0;

    // randomValue x noiseScale is noiseValue; noiseValue x offsetScale is the anti-denormal offset.
    double noiseScale = 0.1;
    double offsetScale = 1.0e-9;

    // Lows follower: one pole, 2.08 s; lowsShape = clamp (3 - (lowsSmoothed^2 - 1), 1, 3).
    double lowsRate = 1.0e-5;
    double lowsShapeBase = 3.0;
    double lowsShapeLimits[2] = { 1.0, 3.0 };

    // Input low shelf: 0 dB at 37 Hz with slope 1.5, so it passes the signal unchanged.
    double lowShelfGainDb = 0.0;
    double lowShelfSlope = 1.5;
    double lowShelfFrequency = 37.0;

    // Density follower (0.208 s) towards the density setting limited to 0.1 .. 2; the term that
    // later stages read is limited to 0.5 .. 1 and falls through the 0.5 Hz smoother.
    double densityRate = 1.0e-4;
    double densityTargetLimits[2] = { 0.1, 2.0 };
    double densityTermLimits[2] = { 0.5, 1.0 };
    // First-order bilinear low-pass at 0.5 Hz, unity gain at 0 Hz.
    OnePole densityTermSmoother { 3.2723852601003055e-05, 0.9999345522947979 };

    // Fourth-order Butterworth high-pass at 25 Hz, numerators (1, -2, 1) (Q 1.307, Q 0.541).
    FixedSection highPass[2] {
        { 0.998746566040561, -1.997487784180136, 0.9974984799821083, 1.0, -2.0, 1.0 },
        { 0.9969830607607734, -1.9939607830634483, 0.9939714599796451, 1.0, -2.0, 1.0 },
    };

    // Tenth-order elliptic low-pass: 0.15 dB ripple to 18.5 kHz, 80 dB down from 19.18 kHz,
    // numerators (1, b1, 1).
    FixedSection lowPass[5] {
        { 1.0866921493581536, 1.4123845374204467, 0.9188822784347058, 1.0, 1.6546594281967386, 1.0 },
        { 1.3595218336520551, 1.2204753796257357, 0.7998596636306058, 1.0, 1.7351419839055646, 1.0 },
        { 2.0317132353279104, 0.7819057368539563, 0.5363107685438552, 1.0, 1.8627423421402398, 1.0 },
        { 5.94711213562006, 0.060962876363912344, 0.10556372439661091, 1.0, 1.9808206224859757, 1.0 },
        { 0.006846270612524199, 1.4940507970687333, 0.9780379807615335, 1.0, 1.6196477659218813, 1.0 },
    };

    // Fourth-order Butterworth band-pass, -3 dB at 30 Hz and 60 Hz, numerators (1, 0, -1).
    FixedSection bassBandPassA[2] {
        { 0.0019607737010346325, -1.996485099695095, 0.9965363616141176, 1.0, 0.0, -1.0 },
        { 0.0019607737010346325, -1.997899711541872, 0.9979182169181005, 1.0, 0.0, -1.0 },
    };
    // Fourth-order Butterworth band-pass, -3 dB at 75 Hz and 100 Hz, numerators (1, 0, -1).
    FixedSection bassBandPassB[2] {
        { 0.0016343555889899958, -1.997295578297818, 0.9974530978282454, 1.0, 0.0, -1.0 },
        { 0.0016343555889899958, -1.997819705818484, 0.9979243052241433, 1.0, 0.0, -1.0 },
    };
    double bassBandPassBGain = 0.251188643150958; // -12 dB

    // Five-band split: 85 Hz sixth-order Linkwitz-Riley, 2.8 and 3.5 kHz first-order Butterworth,
    // 13.5 kHz fourth-order Linkwitz-Riley.
    double detailSplitFrequencies[4] = { 85.0, 2800.0, 3500.0, 13500.0 };
    double detailSplitOrders[4] = { 6.0, 1.0, 1.0, 4.0 };

    // 1 bypasses the named filter: its sections still run, their output is not used.
    std::uint8_t inputHighPassBypass = 0;
    std::uint8_t inputLowPassBypass = 0;
};

struct InputStageSignals
{
    double noiseValue; // 0.1 x randomValue; 1e-9 x noiseValue is the anti-denormal offset
    double densityTerm; // 0.5 .. 1: rises with the density follower, falls through 0.5 Hz
    double lowsShape; // clamp (4 - lowsSmoothed^2, 1, 3)
    double bandLimitedInput[2]; // after DC blocking and the band limits, before the bass band
    double bass[2]; // band-pass A + 0.251188643150958 x band-pass B
    double detailBands[5][2]; // the five bands of the detail split, lowest first
    double detailEqOut[2]; // the stage's output
};

struct InputStageState
{
    double lowsSmoothed; // follows the lows tunable (2.08 s)
    double densitySmoothed; // follows the clamped density tunable (0.208 s)
    DCBlocker dcBlocker;
    ShelvingFilter lowShelf;
    FiveBandCrossover detailSplit;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
        double densityTermSmoother; // w1 of the 0.5 Hz smoother
        StereoFixedSectionState highPass[2]; // per section, both channels
        StereoFixedSectionState lowPass[5];
        StereoFixedSectionState bassBandPassA[2];
        StereoFixedSectionState bassBandPassB[2];
    } kept;
};

void inputStageInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void inputStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void inputStageUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

#pragma once

#include "../Primitives/FixedFilters.h"
#include "../Primitives/ModelMath.h"
#include "StageSupport.h"

#include <cstdint>

// Band gates and sync level: per band, whether programme is present relative to the loudest band
// and to the freeze threshold, with hysteresis; and the sync level, a slow measure of how unevenly
// the energy is spread over the four bands (written to the outputs).

struct BandGatesConstants
{
    // The freeze envelope above this counts as programme (the peak at most 5 dB below the threshold).
    double freezeFloor = 0.1;

    // Normalising gain of the gate envelopes: +8 dB against the freeze threshold raised by 15 dB.
    double gateGain = 2.51189;
    double freezeThresholdScale = 5.623413251903491;
    double peakLimits[2] = { 1.0e-5, 1.0 };
    double band1PeakScale = 1.2;
    double band4PeakScale = 1.58489; // +4 dB

    // Second-order Butterworth high-pass at 100 Hz ahead of both band-1 chains, numerator (1, -2, 1).
    FixedSection band1HighPass { 0.9907866979404268, -1.981488509144573, 0.9816582826171341, 1.0, -2.0, 1.0 };
    // Tenth-order Chebyshev type I high-pass, 0.01 dB ripple, pass-band edge 35 Hz (-3 dB at
    // 32.7 Hz), numerators g x (1, -2, 1).
    FixedSection gateChain[5] {
        { 0.9997513878656051, -1.9994934177593306, 0.9995121337030898, 1.0, -2.0, 1.0 },
        { 0.9991501561817397, -1.9982891520935417, 0.9983114726334172, 1.0, -2.0, 1.0 },
        { 0.9980804546009007, -1.996144686705089, 0.9961771316985135, 1.0, -2.0, 1.0 },
        { 0.995575662170035, -1.9911216247373689, 0.9911810239427713, 1.0, -2.0, 1.0 },
        { 0.9899217553309824, -1.9797824599233418, 0.9799045614005878, 1.0, -2.0, 1.0 },
    };
    // The same design with its pass-band edge at 50 Hz (-3 dB at 46.7 Hz).
    FixedSection syncChain[5] {
        { 0.9996420136220541, -1.9992649313621205, 0.9993031231260958, 1.0, -2.0, 1.0 },
        { 0.9987829661832573, -1.997543164592772, 0.9975887001402575, 1.0, -2.0, 1.0 },
        { 0.9972550929617984, -1.9944771060449142, 0.9945432658022793, 1.0, -2.0, 1.0 },
        { 0.9936824505908922, -1.9873044047876438, 0.9874253975759251, 1.0, -2.0, 1.0 },
        { 0.9856460591204674, -1.9711680625919676, 0.971416173889902, 1.0, -2.0, 1.0 },
    };
    double chainTrim = 0.9988493699365051; // -0.01 dB: the ripple lies between -0.01 and 0 dB

    // First-order bilinear low-passes, unity gain at 0 Hz: gate envelopes 50 Hz, fast level 1 Hz,
    // slow level 0.15 Hz, flag smoothers 0.08 Hz, sync envelopes and sync smoother 0.2 Hz.
    OnePole gateEnvelope { 0.003261829678704142, 0.9934763406425917 };
    OnePole fastLevel { 6.544556364111284e-05, 0.9998691088727178 };
    OnePole slowLevel { 9.817380660874256e-06, 0.9999803652386782 };
    OnePole flagSmoother { 5.235960340606603e-06, 0.9999895280793187 };
    OnePole syncSmoother { 1.308979804564937e-05, 0.9999738204039087 };

    // Reference level: band 1 at -6 dB (-9 dB with the bass enhancer) unless gated to zero; the
    // slow level +5 dB times the density factor, the result -8 dB.
    double band1ReferenceWeight = 0.5011872336272722;
    double band1ReferenceBassWeight = 0.7079457843841379;
    double densityFactorLimits[2] = { 0.01, 1.0 };
    double slowLevelGain = 1.77828;
    double referenceLevel = 0.398107;

    // Comparators: band 1 counts +3 dB with the bass enhancer unless gated to zero; each gate opens
    // above max (0.1, c_k x reference) and closes only when it falls below that minus the width.
    double band1GateBassWeight = 1.4125375446227544;
    double gateFloor = 0.1;
    double gateWeights[4] = { 0.89, 1.0, 0.707946, 0.316228 };
    std::uint32_t gateHysteresis[4] = { ModelMath::hysteresis007Raw, ModelMath::hysteresis007Raw,
                                        ModelMath::hysteresis007Raw,
                                        ModelMath::hysteresis007Raw }; // 0.07 with 35 fraction bits
    double flagNoiseScale = 0.001;

    // Sync level: envelopes floored at 0.0001; each band adds 0.1 x (largest / its own); 0.5 .. 1.
    double syncEnvelopeFloor = 1.0e-4;
    double syncWeight = 0.1;
    double syncLimits[2] = { 0.5, 1.0 };
};

struct BandGatesSignals
{
    double freezeFloorFlag; // 1 while freezeEnvelope > 0.1
    double bandGateFlag[4]; // 1 while band k is open (the gateFlags outputs are the opposite)
    double gateSmoothed[4]; // 0.08 Hz smoothing of bandGateFlag
    double bandPeak[4]; // per-step peak of each band over both channels
    double gateEnvelope[4]; // normalised 50 Hz envelopes of the bands
    double gateReference; // the level the envelopes are compared with
};

struct BandGatesState
{
    std::uint8_t gateComparator[4]; // comparator bytes of the four gates (1 = above the reference)
    double gateSlowLevel; // 0.15 Hz level of the loudest band; holds while the floor flag is 0

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
        // Both channels: the 100 Hz high-pass both chains share, then each chain's five sections.
        StereoFixedSectionState band1HighPass;
        StereoFixedSectionState gateChain[5];
        StereoFixedSectionState syncChain[5];
        double gateEnvelope[4];
        double fastLevel;
        double flagSmoother[4];
        double syncEnvelope[4];

        // The slow level and the sync level restart from 0 with the model, but their low-passes
        // keep their last input x[n-1]; initialisation sets their direct-form states to match.
        double slowLevel;
        double slowLevelInput;
        double syncSmoother;
        double syncSmootherInput;
    } kept;
};

void bandGatesInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandGatesStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandGatesUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

#pragma once

#include "../Primitives/DCBlocker.h"
#include "../Primitives/FixedFilters.h"
#include "StageSupport.h"

// Band gain sections and detector sections: the gain law of bands 2 to 4 with their drive and tone
// terms, and the four feedback detector sections that advance the band detector states at the end
// of the step. Arrays over bands 2 to 4 hold band 2 at index 0; arrays over sections hold section 1
// (band 1) at index 0.
//
// A detector section runs a side-chain compressor on its band's processed signal, measures the
// compressor's output with a peak detector spread over three all-pass phases, and from that moves
// its band's detector state, which the band's gain law reads in the next step.

struct BandSectionsConstants
{
    // Drive terms: tone of band 2 = max (0.84 x lowsSmoothed, 1), of bands 3 and 4 max (highs, 1).
    double band2ToneLowsScale = 0.84;
    // Tone factors: w2 = clamp (1.84 x lowsSmoothed, 1, 1); w3 = max (0.944 x h, clamp (highs, 0, 1)).
    double band2WeightLowsScale = 1.84;
    double band3WeightScale = 0.944;
    double highsLimit = 5.0;

    // Section inputs. Section 1: 0.630957 x 1.2202 x lowsShape x the 60 Hz high-pass of the low
    // band (the 1.2202 once per bass-enhancer position, equal).
    double lowSectionLevel = 0.630957;
    double lowSectionGain[2] = { 1.2202, 1.2202 }; // [0] enhancer off, [1] on
    // First-order bilinear high-passes at 60 Hz (section 1) and 220 Hz (section 2).
    OnePole lowSectionHighPass { 0.9960883500887534, 0.9921767001775069 };
    OnePole band2SectionHighPass { 0.9858044537940341, 0.9716089075880684 };

    // Compressor part: peak envelope with instant attack and release by 0.991 per step (2.3 ms),
    // level +30.2 dB, over gate 14 dB, gain state rates 0.007 (3.0 ms) above 0.1, else 1e-5
    // (2.08 s), gain 1 / (1 + 0.1 x (10^(G/20) - 1)), output -5 dB times 0.6.
    double envelopeInputScale = 0.1;
    double envelopeRelease = 0.009;
    double levelScale = 32.359365692962825;
    double overGateDb = 14.0;
    double gainStateStep = 0.1;
    double gainAttackRate = 0.007;
    double gainReleaseRate = 1.0e-5;
    double gainSlope = 0.1;
    double compressorTrim = 0.5623413251903491;
    double compressorScale = 0.6;

    // Feedback part: v = (z + 0.001 x noiseValue) / N_s, N_s = ((factor x 1) x 0.35) x 1.5.
    double feedbackNoiseScale = 0.001;
    double normaliserFactors[4] = { 1.77828, 1.0, 1.25893, 0.944061 };
    double normaliserBase = 0.35;
    double normaliserScale = 1.5;
    // First-order all-passes (a + z^-1) / (1 + a z^-1), a limited to 0 .. 0.999999999.
    double allPassCoefficient = 0.2;
    double allPassLimit = 0.999999999;
    double peakInputScale = 1.015;
    double excessOffset = 0.1;
    double section3ExcessFloor = 0.1;
    // Release follower of the peak: up 0.1, down 1e-4, no offset.
    double releaseUpRate = 0.1;
    double releaseDownRate = 1.0e-4;
    // Over flag: 10 while max (pk - 0.1, 0.1) > 0.5, else 1e-9.
    double overThreshold = 0.5;
    double overHigh = 10.0;
    double overLow = 1.0e-9;
    // First-order bilinear low-pass at 300 Hz on the previous step's over flags.
    OnePole overSmoother { 0.01925927420233575, 0.9614814515953285 };

    // Over coefficient C_s = clamp (base x clamp (factor x 0.25, 0.001, 0.75), 0.1, 4). The bases
    // are also the rate factors of the band gain control. Section 1 has one entry per
    // bass-enhancer position: [0] off, [1] on.
    double lowOverBase[2] = { 0.25, 0.163 };
    double lowOverFactor[2] = { 1.65, 2.54 };
    double overBase[3] = { 0.45, 0.5, 0.5 }; // sections 2 to 4
    double overFactor[3] = { 1.0, 1.0, 1.0 };
    double overFactorScale = 0.25;
    double overFactorLimits[2] = { 0.001, 0.75 };
    double overCoefficientLimits[2] = { 0.1, 4.0 };

    // Detector target t = max (max (m, C x o) - 0.75 m, 1e-5), smoothed by a first-order bilinear
    // low-pass at 500 Hz; the detector state rises at 0.0009 (23 ms) while the target exceeds it
    // by more than 0.3, falls at 0.0005 (42 ms) while 0.1 x T <= 0.1, else holds.
    double targetRelease = 0.75;
    double targetFloor = 1.0e-5;
    OnePole targetSmoother { 0.031698896003969315, 0.9366022079920615 };
    double detectorGap = 0.3;
    double detectorStep = 0.1;
    double detectorRiseRate = 0.0009;
    double detectorFallRate = 0.0005;
    double detectorHoldScale = 0.1;
    double detectorHoldLevel = 0.1;

    // Largest band level: band 1 counts at -6 dB; second-order Butterworth high-pass at 100 Hz
    // (numerator (1, -2, 1)), K-weighting, x 2.5, first-order bilinear low-pass at 2 kHz.
    double maxBandLowWeight = 0.5011872336272722;
    FixedSection maxBandHighPass { 0.9907866979404268, -1.981488509144573, 0.9816582826171341, 1.0, -2.0, 1.0 };
    double maxBandScale = 2.5;
    OnePole maxBandSmoother { 0.11633650601051981, 0.7673269879789604 };

    // Meter followers of the band gains: rate min (0.01, 0.04167), 2.1 ms.
    double meterRates[2] = { 0.01, 0.04167 };
};

// The normaliser N_s of a section (0 to 3): ((factor x 1) x 0.35) x 1.5, never below 0.
inline double sectionNormaliser (const BandSectionsConstants& c, int section) noexcept
{
    const auto n = c.normaliserFactors[section] * 1.0 * c.normaliserBase * c.normaliserScale;
    return n > 0.0 ? n : 0.0;
}

// The over base of a section (0 to 3), which is also its rate factor in the band gain control.
inline double sectionOverBase (const BandSectionsConstants& c, int section, bool bassOn) noexcept
{
    return section == 0 ? c.lowOverBase[bassOn ? 1 : 0] : c.overBase[section - 1];
}

struct BandSectionsSignals
{
    double bandGain[3][2]; // gain2 .. gain4, per channel
    double band2Driven[2];
    double band3Driven[2];
    double band4Driven[2];
    double toneFactor[3]; // w2, w3, w4: weights of the driven bands in bandsUpperSum
    double sectionExcess[4][2]; // peak of section s minus 0.1
    double sectionOverLevel[4]; // 300 Hz smoothing of the previous step's over flags
    double maxBandLevel; // K-weighted level of the largest driven band
    double detectorIncrement[4][2]; // added to the detector states at the end of the step
};

struct BandSectionsState
{
    double lowBandDetector[2]; // band 1's detector state, read by the band stage
    double bandDetector[3][2]; // detector states of bands 2 to 4
    double releaseFollower[3][2]; // F of the gain law of bands 2 to 4
    double sectionRelease[4][2]; // release followers of the section peaks
    double bandGainSmoothed[4][2]; // meter followers of the four band gains
    DCBlocker sectionDcBlockers[4][2]; // per section: [0] at the input, [1] at the compressor output
    double peakEnvelope[4][2]; // e
    double gainState[4][2]; // G
    StereoPair allPass[4][3]; // section, stage; both channels
    double overFlag[4][2]; // o
    double storedMaxBand[2]; // the largest driven band of the previous step
    StereoFixedSectionState maxBandKWeighting[2]; // per section, both channels

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
        double gainSmoother[3][2]; // 250 Hz smoothers of bands 2 to 4
        StereoPair lowSectionHighPass; // 60 Hz high-pass of section 1, both channels
        StereoPair band2SectionHighPass; // 220 Hz high-pass of section 2
        double overSmoother[4]; // 300 Hz smoothers, one per section
        double targetSmoother[4][2]; // 500 Hz smoothers
        StereoFixedSectionState maxBandHighPass; // both channels
        double maxBandSmoother; // 2 kHz smoother
    } kept;
};

void bandSectionsInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandSectionsStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandSectionsUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

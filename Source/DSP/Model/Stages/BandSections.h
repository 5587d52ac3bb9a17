#pragma once

#include "../Primitives/DCBlocker.h"
#include "StageSupport.h"

// Band gain sections and detector sections: the gain law of bands 2 to 4 with their drive and tone
// terms, and the four feedback detector sections that advance the band detector states at the end
// of the step. Arrays over bands 2 to 4 hold band 2 at index 0.

struct BandSectionsConstants
{
};

struct BandSectionsSignals
{
    double band2Driven[2];
    double band3Driven[2];
    double band4Driven[2];
    double toneFactor[3];         // w2, w3, w4: weights of the driven bands in bandsUpperSum
    double sectionExcess[4][2];   // peak of section s minus 0.1
    double sectionOverLevel[4];   // 300 Hz smoothing of the previous step's over flags
    double maxBandLevel;          // K-weighted level of the largest driven band
};

struct BandSectionsState
{
    double lowBandDetector[2];      // band 1's detector state, read by the band stage
    double bandDetector[3][2];      // detector states of bands 2 to 4
    double sectionRelease[4][2];    // release followers of the section peaks
    double bandGainSmoothed[4][2];  // meter followers of the four band gains
    DCBlocker sectionDcBlockers[4][2];

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void bandSectionsInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandSectionsStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void bandSectionsUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;

#pragma once

#include "FilterSection.h"
#include "ModelMath.h"

#include <cstdint>

// Designs a second-order peaking section whose bandwidth is measured at half the peak gain in
// decibels. Centre and bandwidth are normalised to half the design rate; the section has exactly
// gainDb at the centre and unity gain at 0 Hz and at half the rate. Outputs num = (b0, b1, b2) and
// den = (1, a1, a2).
void designParamEQ (double gainDb, double centre, double bandwidth, double (&num)[3], double (&den)[3]) noexcept;

// Parametric equaliser object: one peaking section in transposed direct form II, stereo, whose
// settings arrive with every sample and which redesigns itself only when one of them changes.
struct ParametricEQ
{
    // Settings as last received.
    double sampleRate, bandwidth, centre, gain;
    double b[3];
    double a[2]; // a1, a2 (a0 = 1)
    std::uint8_t isSetUp, redesignPending, statesInitialised;
    double states[2][2]; // channel, s1/s2

    // Takes the four settings and designs once; the states start from 0 on the first sample.
    void setUp (double newSampleRate, double newBandwidth, double newCentre, double newGain) noexcept;

    // Hands over this sample's settings, redesigns if one changed and filters in place.
    void process (double& left, double& right, double newSampleRate, double newBandwidth, double newCentre,
                  double newGain) noexcept;

private:
    void design() noexcept;
};

//==============================================================================
// The per-sample work, here so that the stages can inline it.

inline void ParametricEQ::process (double& left, double& right, double newSampleRate, double newBandwidth,
                                   double newCentre, double newGain) noexcept
{
    const auto store = [this] (double& setting, double value)
    {
        if (ModelMath::sameSetting (setting, value))
            return;

        setting = value;

        if (isSetUp != 0)
            redesignPending = 1;
    };

    store (sampleRate, newSampleRate);
    store (bandwidth, newBandwidth);
    store (centre, newCentre);
    store (gain, newGain);

    if (redesignPending != 0)
    {
        redesignPending = 0;
        design();
    }

    if (statesInitialised == 0)
    {
        states[0][0] = states[0][1] = states[1][0] = states[1][1] = 0.0;
        statesInitialised = 1;
    }

    const SectionCoefficients c { b[0], b[1], b[2], a[0], a[1] };
    left = runSection (c, states[0], left);
    right = runSection (c, states[1], right);
}

#pragma once

#include "FilterSection.h"
#include "ModelMath.h"

#include <cstdint>

// Shelving filter object: a single second-order shelf (the Audio EQ Cookbook shelf with slope S)
// in transposed direct form II, stereo. It keeps its last settings and redesigns its coefficients
// only when a setting changes, before the sample that brings the change is filtered.
struct ShelvingFilter
{
    static constexpr double lowShelf = 1.0; // any other type value is a high shelf

    // Settings as last received.
    double sampleRate, gain, slope, frequency, type;
    // Coefficients; a0 = 1 after a design.
    double b0, b1, b2, a0, a1, a2;
    std::uint8_t coefficientsValid, redesignPending, initialised;
    double states[2][2]; // channel, s1/s2

    // Takes all five settings, designs once and clears the states.
    void setUp (double newSampleRate, double newGain, double newSlope, double newFrequency, double newType) noexcept;

    // Hands over the settings of this sample; each that differs from the stored one is stored and
    // marks a redesign. NaN counts as equal to NaN.
    void setSettings (double newSampleRate, double newGain, double newSlope, double newFrequency) noexcept;

    // Redesigns if a setting changed, then filters one stereo sample in place.
    void process (double& left, double& right) noexcept;
};

// Computes the object's coefficients from its settings.
void designShelvingFilter (ShelvingFilter& filter) noexcept;

// De-emphasis block: a high shelf at 48 kHz whose gain (dB), slope and shelf frequency arrive with
// every sample. Set up with gain 0, slope 0 and frequency 0, which designs a unity section.
struct DeEmph
{
    ShelvingFilter shelf;

    void init() noexcept;
    void process (double& left, double& right, double gainDb, double slope, double frequency) noexcept;
};

//==============================================================================
// The per-sample work, here so that the stages can inline it.

inline void ShelvingFilter::setSettings (double newSampleRate, double newGain, double newSlope,
                                         double newFrequency) noexcept
{
    const auto store = [this] (double& setting, double value)
    {
        if (ModelMath::sameSetting (setting, value))
            return;

        setting = value;
        coefficientsValid = 0;

        if (initialised != 0)
            redesignPending = 1;
    };

    store (sampleRate, newSampleRate);
    store (gain, newGain);
    store (slope, newSlope);
    store (frequency, newFrequency);
}

inline void ShelvingFilter::process (double& left, double& right) noexcept
{
    if (redesignPending != 0)
    {
        redesignPending = 0;

        if (coefficientsValid == 0)
            designShelvingFilter (*this);
    }

    const double b[3] { b0, b1, b2 };
    const double a[3] { a0, a1, a2 };
    const auto c = normalisedSection (b, a);

    left = runSection (c, states[0], left);
    right = runSection (c, states[1], right);
}

inline void DeEmph::process (double& left, double& right, double gainDb, double slope, double frequency) noexcept
{
    shelf.setSettings (shelf.sampleRate, gainDb, slope, frequency);
    shelf.process (left, right);
}

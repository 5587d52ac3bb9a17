/*
 * Designs a stereo second-order shelf from five settings. setUp clears the whole object, stores
 * the settings and designs once. designShelvingFilter turns the settings into coefficients
 * normalised so that a0 is 1. DeEmph starts its shelf at 48 kHz with unity gain.
 */
#include "ShelvingFilter.h"

#include "FilterSection.h"
#include "ModelMath.h"

#include <algorithm>
#include <cmath>

void designShelvingFilter (ShelvingFilter& f) noexcept
{
    const auto pi = 3.141592653589793;
    // A slope of 0 is replaced so that 1/slope below stays finite.
    const auto slope = f.slope == 0.0 ? 0.00001 : f.slope;
    // Frequencies at or above Nyquist are held there, so w0 never passes pi.
    const auto w0 = pi * std::min (f.frequency / (f.sampleRate / 2.0), 1.0);
    // Gain 0 dB gives A = 1, and both branches then reduce to b = a, a unity section.
    const auto A = std::pow (10.0, f.gain / 40.0);
    const auto c = std::cos (w0);
    const auto s = std::sin (w0);
    const auto k =
        2.0 * std::sqrt (A) * (s / 2.0) * std::sqrt (std::max ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0, 0.0));

    // Any type other than lowShelf takes the high-shelf branch.
    if (f.type != ShelvingFilter::lowShelf)
    {
        const auto a0 = (A + 1.0) - (A - 1.0) * c + k;
        f.b0 = A * ((A + 1.0) + (A - 1.0) * c + k) / a0;
        f.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
        f.b2 = A * ((A + 1.0) + (A - 1.0) * c - k) / a0;
        f.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
        f.a2 = ((A + 1.0) - (A - 1.0) * c - k) / a0;
    }
    else
    {
        const auto a0 = (A + 1.0) + (A - 1.0) * c + k;
        f.b0 = A * ((A + 1.0) - (A - 1.0) * c + k) / a0;
        f.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
        f.b2 = A * ((A + 1.0) - (A - 1.0) * c - k) / a0;
        f.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
        f.a2 = ((A + 1.0) + (A - 1.0) * c - k) / a0;
    }

    f.a0 = 1.0;
    f.coefficientsValid = 1;
}

void ShelvingFilter::setUp (double newSampleRate, double newGain, double newSlope, double newFrequency,
                            double newType) noexcept
{
    *this = ShelvingFilter {};
    sampleRate = newSampleRate;
    gain = newGain;
    slope = newSlope;
    frequency = newFrequency;
    type = newType;
    designShelvingFilter (*this);
    initialised = 1;
}

void DeEmph::init() noexcept { shelf.setUp (48000.0, 0.0, 0.0, 0.0, 0.0); }

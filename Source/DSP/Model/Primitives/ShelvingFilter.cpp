#include "ShelvingFilter.h"

#include "FilterSection.h"
#include "ModelMath.h"

#include <algorithm>
#include <cmath>

void designShelvingFilter (ShelvingFilter& f) noexcept
{
    const auto pi = 3.141592653589793;
    const auto slope = f.slope == 0.0 ? 0.00001 : f.slope;
    const auto w0 = pi * std::min (f.frequency / (f.sampleRate / 2.0), 1.0);
    const auto A = std::pow (10.0, f.gain / 40.0);
    const auto c = std::cos (w0);
    const auto s = std::sin (w0);
    const auto k =
        2.0 * std::sqrt (A) * (s / 2.0) * std::sqrt (std::max ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0, 0.0));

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

void ShelvingFilter::setSettings (double newSampleRate, double newGain, double newSlope, double newFrequency) noexcept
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

void ShelvingFilter::process (double& left, double& right) noexcept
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

void DeEmph::init() noexcept { shelf.setUp (48000.0, 0.0, 0.0, 0.0, 0.0); }

void DeEmph::process (double& left, double& right, double gainDb, double slope, double frequency) noexcept
{
    shelf.setSettings (shelf.sampleRate, gainDb, slope, frequency);
    shelf.process (left, right);
}

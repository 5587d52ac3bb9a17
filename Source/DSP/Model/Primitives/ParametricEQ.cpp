/*
 * Designs a peaking section from a gain in dB and a centre and bandwidth normalised to half the
 * rate. setUp clears the object, stores the settings and designs once. process then calls design
 * again whenever a setting changes. design converts the Hz settings and keeps the numerator with
 * the denominator's a1 and a2.
 */
#include "ParametricEQ.h"

#include "FilterSection.h"
#include "ModelMath.h"

#include <algorithm>
#include <cmath>

void designParamEQ (double gainDb, double centre, double bandwidth, double (&num)[3], double (&den)[3]) noexcept
{
    const auto pi = 3.141592653589793;
    const auto eps = ModelMath::epsilon;

    // A centre above 1 is capped at half the rate, and the bandwidth is limited to [0, 1].
    centre = std::min (centre, 1.0);
    bandwidth = ModelMath::saturate (bandwidth, 0.0, 1.0);

    // Half of a -inf gain would also be -inf, so a fixed bandwidth gain takes its place and keeps
    // B2 finite.
    const auto bandwidthGainDb = std::isinf (gainDb) && gainDb < 0.0 ? -3.010299956639812 : gainDb / 2.0;

    // The identity section, which is returned when the gain is within epsilon of 0 dB or the
    // design below would be degenerate.
    num[0] = 1.0;
    num[1] = 0.0;
    num[2] = 0.0;
    den[0] = 1.0;
    den[1] = 0.0;
    den[2] = 0.0;

    if (std::fabs (gainDb) > eps)
    {
        const auto G2 = std::pow (10.0, gainDb / 10.0);
        const auto B2 = std::pow (10.0, bandwidthGainDb / 10.0);

        // G2 equal to B2 would make beta 0, and B2 equal to 1 would divide by zero.
        if (std::fabs (G2 - B2) > eps && std::fabs (B2 - 1.0) > eps)
        {
            const auto W = std::tan (pi * bandwidth / 2.0);
            auto c0 = std::cos (pi * centre);

            // Exact values replace cos at the three common centres, since cos (pi / 2) is not
            // exactly 0.
            if (centre == 0.0)
                c0 = 1.0;
            else if (centre == 1.0)
                c0 = -1.0;
            else if (centre == 0.5)
                c0 = 0.0;

            num[0] = num[1] = num[2] = 0.0;
            den[0] = den[1] = den[2] = 0.0;

            const auto beta = std::sqrt ((G2 - B2) / (B2 - 1.0));

            if (beta != 0.0)
            {
                const auto p0 = (std::sqrt (G2) * W + beta) / (W + beta);
                const auto p1 = (std::sqrt (G2) * W - beta) / (W + beta);
                const auto q1 = (W - beta) / (W + beta);

                // At c0 = ±1 the numerator and denominator share the factor (1 - c0 z^-1).
                // Cancelling it leaves a first-order section with b2 and a2 at 0.
                if (c0 == 1.0 || c0 == -1.0)
                {
                    num[0] = p0;
                    num[1] = c0 * p1;
                    den[1] = c0 * q1;
                }
                else
                {
                    num[0] = p0;
                    num[1] = c0 * (p1 - p0);
                    num[2] = -p1;
                    den[1] = c0 * (q1 - 1.0);
                    den[2] = -q1;
                }
            }
        }
    }

    // Restored here because the design branch cleared den[0].
    den[0] = 1.0;
}

void ParametricEQ::design() noexcept
{
    const auto half = sampleRate / 2.0;
    double num[3];
    double den[3];
    // Example: at 48000 Hz half is 24000, so a 6000 Hz centre becomes 0.25.
    designParamEQ (gain, centre / half, bandwidth / half, num, den);

    b[0] = num[0];
    b[1] = num[1];
    b[2] = num[2];
    // The section is monic, so only a1 and a2 are kept and den[0] is dropped.
    a[0] = den[1];
    a[1] = den[2];
}

void ParametricEQ::setUp (double newSampleRate, double newBandwidth, double newCentre, double newGain) noexcept
{
    *this = ParametricEQ {};
    sampleRate = newSampleRate;
    bandwidth = newBandwidth;
    centre = newCentre;
    gain = newGain;
    design();
    // Set after design, so the settings stored above raise no pending redesign. process flags one
    // only once this is 1.
    isSetUp = 1;
}

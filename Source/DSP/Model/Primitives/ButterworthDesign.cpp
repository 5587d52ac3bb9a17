/*
 * Turns a Butterworth order and a normalised frequency into bilinear-transform sections.
 * designHPEQFilter writes the high-pass sections, or their low-pass mirror, into the first slots
 * and returns how many it wrote. designLPHPFilter first sets all four slots to pass-through, then
 * copies that many sections in, so the unused slots leave the signal alone.
 */
#include "ButterworthDesign.h"

#include "ModelMath.h"

#include <cmath>

int designHPEQFilter (ButterworthVariant variant, int order, double w, double (&B)[maxButterworthSections][3],
                      double (&A)[maxButterworthSections][2]) noexcept
{
    const auto pi = 3.141592653589793;

    // Orders are held to 1 .. 7: at most one first-order section plus three biquads, which fits
    // the four slots.
    if (order < 1)
        order = 1;
    if (order > 2 * maxButterworthSections - 1)
        order = 2 * maxButterworthSections - 1;

    const auto N = static_cast<double> (order);
    const auto r = static_cast<int> (ModelMath::rt_remd_snf (N, 2.0));
    // With r = 1 and order 5, L = (5 - 1) / 2 = 2: one first-order section and two biquads, so
    // count is 3.
    const auto L = (order - r) / 2;
    const auto W = std::tan (pi * w / 2.0);

    int count = 0;

    if (r == 1)
    {
        // s / (s + W): numerator (e0, e1) = (0, 1), denominator (f0, f1) = (W, 1).
        const auto e0 = 0.0, e1 = 1.0, f0 = W, f1 = 1.0;
        // Dividing by D makes a0 = 1, so b0 = 1 / (W + 1), b1 = -b0 and a1 = (W - 1) / (W + 1).
        const auto D = f0 + f1;
        B[count][0] = (e0 + e1) / D;
        B[count][1] = (e0 - e1) / D;
        B[count][2] = 0.0;
        A[count][0] = (f0 - f1) / D;
        A[count][1] = 0.0;
        ++count;
    }

    for (int i = 1; i <= L; ++i)
    {
        // s^2 / (s^2 + 2 sin(phi) W s + W^2), phi = (2i - 1) / N * pi / 2.
        const auto phi = (2.0 * i - 1.0) / N * pi / 2.0;
        const auto e0 = 0.0, e1 = 0.0, e2 = 1.0;
        const auto f0 = W * W, f1 = 2.0 * std::sin (phi) * W, f2 = 1.0;
        const auto D = f0 + f1 + f2;
        B[count][0] = (e0 + e1 + e2) / D;
        B[count][1] = 2.0 * (e0 - e2) / D;
        B[count][2] = (e0 - e1 + e2) / D;
        A[count][0] = 2.0 * (f0 - f2) / D;
        A[count][1] = (f0 - f1 + f2) / D;
        ++count;
    }

    if (variant == ButterworthVariant::lowPass)
    {
        // A[i][0] is a1 in both section shapes, so first-order sections are mirrored too.
        for (int i = 0; i < count; ++i)
        {
            B[i][1] = -B[i][1];
            A[i][0] = -A[i][0];
        }
    }

    return count;
}

int designLPHPFilter (ButterworthVariant variant, int twiceOrder, double w, double (&B)[maxButterworthSections][3],
                      double (&A)[maxButterworthSections][2]) noexcept
{
    for (int i = 0; i < maxButterworthSections; ++i)
    {
        B[i][0] = 1.0;
        B[i][1] = 0.0;
        B[i][2] = 0.0;
        A[i][0] = 0.0;
        A[i][1] = 0.0;
    }

    double designedB[maxButterworthSections][3] {};
    double designedA[maxButterworthSections][2] {};
    const auto count = designHPEQFilter (variant, twiceOrder / 2, w, designedB, designedA);

    // Only the designed sections are copied; slots from count on keep the pass-through values set
    // above.
    for (int i = 0; i < count; ++i)
    {
        for (int j = 0; j < 3; ++j)
            B[i][j] = designedB[i][j];
        for (int j = 0; j < 2; ++j)
            A[i][j] = designedA[i][j];
    }

    return count;
}

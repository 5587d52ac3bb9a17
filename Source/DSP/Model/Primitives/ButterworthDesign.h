#pragma once

// Butterworth section designs for the crossovers, by the bilinear transform at a normalised
// frequency w (1 = half the sample rate). B holds b0, b1, b2 and A holds a1, a2 of each section
// (a0 = 1). Orders 1 to 7 fit the four section slots.

enum class ButterworthVariant
{
    highPass,
    // The high-pass with b1 and a1 negated (z -> -z mirrors the response about a quarter of the
    // rate): designed at 1 - w it is the low-pass at w.
    lowPass
};

inline constexpr int maxButterworthSections = 4;

// An order-N Butterworth with its -3 dB point at w, as ceil(N/2) sections (first a first-order
// section when N is odd). Returns the number of sections written.
int designHPEQFilter (ButterworthVariant variant, int order, double w, double (&B)[maxButterworthSections][3],
                      double (&A)[maxButterworthSections][2]) noexcept;

// Called with twice the order: fills the slots with pass-through numerators (1, 0, 0) and zero
// denominators, then copies the ceil(N/2) designed sections into the first slots. Returns the
// number of designed sections.
int designLPHPFilter (ButterworthVariant variant, int twiceOrder, double w, double (&B)[maxButterworthSections][3],
                      double (&A)[maxButterworthSections][2]) noexcept;

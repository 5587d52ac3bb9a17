#pragma once

#include <cstdint>

// The model's random source: the minimal-standard generator (multiplier 16807, modulus 2^31 - 1)
// in Schrage's form with unsigned 32-bit arithmetic, and the current random value in (-1, 1).
struct RandomSource
{
    std::uint32_t seed;
    double value; // randomValue: 2u - 1 of the latest draw u

    // Seeds from v (the model uses 0, which gives 1144108930) and makes the first draw.
    void start (double v) noexcept;

    // Draws the next u in (0, 1) and stores 2u - 1 as the current value.
    void advance() noexcept;
};

// The seed derived from a value: v is floored, NaN or infinity gives 0, then it is reduced modulo
// 2^32 and scrambled; a seed below 1 becomes 1144108930 and one above 2147483646 becomes 2147483646.
std::uint32_t randomSeedFromValue (double v) noexcept;

// Next uniform value in (0, 1); advances the seed.
double rt_urand_Upu32_Yd_f_pw_snf (std::uint32_t& seed) noexcept;

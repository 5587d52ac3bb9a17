/*
 * Derives a seed for the minimal-standard generator from a value and draws uniform values from it.
 * start seeds the generator and makes the first draw, and advance maps each draw u to 2u - 1.
 */
#include "RandomSource.h"

#include <cmath>

std::uint32_t randomSeedFromValue (double v) noexcept
{
    std::uint32_t r = 0;
    v = std::floor (v);

    if (! std::isnan (v) && ! std::isinf (v))
    {
        auto reduced = std::fmod (v, 4294967296.0);

        // Negative values wrap into [0, 2^32), so -1 becomes 4294967295.
        if (reduced < 0.0)
            reduced += 4294967296.0;

        r = static_cast<std::uint32_t> (reduced);
    }

    const std::uint32_t h = r >> 16;
    const std::uint32_t t = r & 0x8000u;
    // Swaps the 16-bit halves and adds r's bit 15 to both. For example, r = 1 gives 65536, and r =
    // 0 falls to the fixed seed below.
    std::uint32_t seed = ((r - (h << 16) + t) << 16) + t + h;

    if (seed < 1u)
        seed = 1144108930u;
    else if (seed > 2147483646u)
        seed = 2147483646u;

    return seed;
}

double rt_urand_Upu32_Yd_f_pw_snf (std::uint32_t& seed) noexcept
{
    // Schrage's split forms 16807 * seed mod (2^31 - 1) without overflowing 32 bits, and a
    // negative difference wraps back into the modulus. For example, seed 1 becomes 16807.
    const std::uint32_t lo = (seed % 127773u) * 16807u;
    const std::uint32_t hi = (seed / 127773u) * 2836u;

    seed = lo < hi ? 2147483647u - (hi - lo) : lo - hi;

    return static_cast<double> (seed) * 4.656612875245797e-10;
}

void RandomSource::start (double v) noexcept
{
    seed = randomSeedFromValue (v);
    value = 0.0;
    advance();
}

void RandomSource::advance() noexcept
{
    const auto u = rt_urand_Upu32_Yd_f_pw_snf (seed);
    value = (1.0 - -1.0) * u + -1.0;
}

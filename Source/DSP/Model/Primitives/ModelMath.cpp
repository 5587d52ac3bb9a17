/*
 * Power and remainder with fixed handling of NaN, infinite arguments, common exponents and
 * quotients that land near a whole number, falling back on std::pow and std::fmod for the rest.
 */
#include "ModelMath.h"

namespace ModelMath
{
double rt_powd_snf (double base, double exponent) noexcept
{
    // NaN in either argument gives NaN, including pow (NaN, 0) and pow (1, NaN), which std::pow
    // makes 1.
    if (std::isnan (base) || std::isnan (exponent))
        return notANumber;

    if (std::isinf (exponent))
    {
        const auto magnitude = std::fabs (base);

        if (magnitude == 1.0)
            return 1.0;

        if ((magnitude > 1.0 && exponent > 0.0) || (magnitude < 1.0 && exponent < 0.0))
            return infinity;

        return 0.0;
    }

    if (exponent == 0.0)
        return 1.0;
    if (exponent == 1.0)
        return base;
    if (exponent == -1.0)
        return 1.0 / base;
    if (exponent == 2.0)
        return base * base;
    if (exponent == 0.5 && base >= 0.0)
        return std::sqrt (base);
    if (base < 0.0 && exponent > std::floor (exponent))
        return notANumber;

    return std::pow (base, exponent);
}

double rt_remd_snf (double x, double divisor) noexcept
{
    if (std::isnan (x) || std::isnan (divisor) || std::isinf (x))
        return notANumber;

    // An infinite divisor leaves every finite x as it is.
    if (std::isinf (divisor))
        return x;

    // A quotient within rounding of a whole number gives a signed zero. For example, 0.3 rem 0.1
    // has quotient 2.9999999999999996, within eps * 3 of 3, so it gives +0 where fmod gives nearly
    // 0.1. Whole-number and zero divisors go straight to fmod.
    if (divisor != 0.0 && divisor != std::trunc (divisor))
    {
        const auto quotient = std::fabs (x / divisor);

        if (std::fabs (quotient - std::floor (quotient + 0.5)) <= epsilon * quotient)
            return std::copysign (0.0, x);
    }

    return std::fmod (x, divisor);
}
} // namespace ModelMath

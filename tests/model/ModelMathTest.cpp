#include "Primitives/ModelMath.h"
#include "Primitives/RandomSource.h"
#include "Primitives/StereoPair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
// A double's bit pattern: the checks below compare results bit for bit, signed zeros and NaN
// payloads included.
std::uint64_t bits (double v)
{
    std::uint64_t b;
    std::memcpy (&b, &v, sizeof (b));
    return b;
}
} // namespace

TEST (RandomSource, MinimalStandardSequence)
{
    RandomSource random {};
    random.start (0.0);

    // The model's seed value 0 gives the seed 1144108930; the first draw is made at once.
    EXPECT_EQ (randomSeedFromValue (0.0), 1144108930u);
    EXPECT_EQ (random.seed, 470211272u);
    EXPECT_DOUBLE_EQ (random.value, -0.5620816273438193);

    random.advance();
    EXPECT_EQ (random.seed, 101027544u);
    random.advance();
    EXPECT_EQ (random.seed, 1457850878u);

    // The classic check of the generator: from seed 1, the 10 000th seed.
    std::uint32_t seed = 1;
    for (int n = 0; n < 10000; ++n)
        rt_urand_Upu32_Yd_f_pw_snf (seed);
    EXPECT_EQ (seed, 1043618065u);
}

TEST (RandomSource, DrawsStayInsideTheOpenInterval)
{
    std::uint32_t seed = randomSeedFromValue (0.0);

    for (int n = 0; n < 200000; ++n)
    {
        const auto u = rt_urand_Upu32_Yd_f_pw_snf (seed);
        ASSERT_GT (u, 0.0);
        ASSERT_LT (u, 1.0);
        ASSERT_NE (seed, 0u);
    }

    EXPECT_EQ (randomSeedFromValue (ModelMath::notANumber), 1144108930u);
    EXPECT_EQ (randomSeedFromValue (ModelMath::infinity), 1144108930u);
}

TEST (ModelMath, PowerWithSpecialValues)
{
    using ModelMath::rt_powd_snf;
    const auto inf = ModelMath::infinity;

    EXPECT_TRUE (std::isnan (rt_powd_snf (-8.0, 1.0 / 3.0)));
    EXPECT_TRUE (std::isnan (rt_powd_snf (ModelMath::notANumber, 0.0)));
    EXPECT_EQ (rt_powd_snf (-8.0, 3.0), -512.0);
    EXPECT_EQ (rt_powd_snf (2.0, inf), inf);
    EXPECT_EQ (rt_powd_snf (0.5, inf), 0.0);
    EXPECT_EQ (rt_powd_snf (0.5, -inf), inf);
    EXPECT_EQ (rt_powd_snf (-1.0, -inf), 1.0);
    EXPECT_EQ (rt_powd_snf (0.0, -1.0), inf);
    EXPECT_EQ (rt_powd_snf (16.0, 0.5), 4.0);

    for (const auto x : { -3.5, -0.1, 0.3, 2.0, 7.25 })
        EXPECT_DOUBLE_EQ (rt_powd_snf (10.0, x), std::pow (10.0, x));
}

TEST (ModelMath, RemainderWithSpecialValues)
{
    using ModelMath::rt_remd_snf;

    EXPECT_EQ (rt_remd_snf (7.0, 2.0), 1.0);
    EXPECT_EQ (rt_remd_snf (6.0, 2.0), 0.0);
    EXPECT_TRUE (std::isnan (rt_remd_snf (ModelMath::infinity, 2.0)));
    EXPECT_TRUE (std::isnan (rt_remd_snf (1.0, ModelMath::notANumber)));
    EXPECT_EQ (rt_remd_snf (5.0, ModelMath::infinity), 5.0);

    // 0.3 / 0.1 comes out within rounding of 3: the remainder is 0 (with the sign of x), where
    // fmod would give 0.1.
    EXPECT_EQ (rt_remd_snf (0.3, 0.1), 0.0);
    EXPECT_TRUE (std::signbit (rt_remd_snf (-0.3, 0.1)));
    EXPECT_GT (std::fmod (0.3, 0.1), 0.09);
}

TEST (ModelMath, HysteresisWidthsAndSaturation)
{
    EXPECT_EQ (ModelMath::hysteresis007, 0.07000000000698492);
    EXPECT_EQ (ModelMath::hysteresis007, 2405181686.0 / 34359738368.0);

    EXPECT_TRUE (ModelMath::hysteresisCompare (0.05, true, ModelMath::hysteresis007, 0.1));
    EXPECT_FALSE (ModelMath::hysteresisCompare (0.05, false, ModelMath::hysteresis007, 0.1));
    EXPECT_FALSE (ModelMath::hysteresisCompare (0.1, false, 0.07, 0.1)); // strict

    // Upper limit first: with lower > upper the result is upper above it, lower elsewhere.
    EXPECT_EQ (ModelMath::saturate (5.0, 1.0, 0.5), 0.5);
    EXPECT_EQ (ModelMath::saturate (0.7, 1.0, 0.5), 0.5);
    EXPECT_EQ (ModelMath::saturate (0.2, 1.0, 0.5), 1.0);
    EXPECT_TRUE (std::isnan (ModelMath::saturate (ModelMath::notANumber, 0.0, 1.0)));
}

// The limits and extremes are written for the processor's min/max instructions; over every pairing
// of special values (signed zeros, subnormals, infinities, NaN of either sign) they must give, bit
// for bit, what their plain definitions give.
TEST (ModelMath, LimitsAndExtremesKeepTheirDefinitionsForSpecialValues)
{
    const auto nan = ModelMath::notANumber;
    const auto inf = ModelMath::infinity;
    const double values[] { 0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 3.0, 1.0e-310, -1.0e-310, 1.0e300, inf, -inf, nan, -nan };

    for (const auto a : values)
    {
        for (const auto b : values)
        {
            EXPECT_EQ (bits (ModelMath::maxOf (a, b)), bits (a > b || std::isnan (b) ? a : b)) << a << " " << b;
            EXPECT_EQ (bits (ModelMath::minOf (a, b)), bits (a < b || std::isnan (b) ? a : b)) << a << " " << b;

            for (const auto c : values)
                EXPECT_EQ (bits (ModelMath::saturate (a, b, c)), bits (a > c ? c : (a < b ? b : a)))
                    << a << " " << b << " " << c;
        }
    }
}

// The stereo pair versions of the extremes and of the follower run both channels in one vector
// register; in each lane they must give, bit for bit, what the scalar versions give, over every
// pairing of special values.
TEST (ModelMath, PairExtremesAndFollowerMatchTheScalarVersions)
{
    const auto nan = ModelMath::notANumber;
    const auto inf = ModelMath::infinity;
    const double values[] { 0.0, -0.0, 0.5, -0.5, 1.0e-9, 3.0, 1.0e-310, -1.0e-310, inf, -inf, nan, -nan };

    for (const auto a : values)
    {
        for (const auto b : values)
        {
            // Lane 0 takes (a, b), lane 1 (b, a).
            const auto x = stereoPair (a, b);
            const auto y = stereoPair (b, a);
            const auto maximum = maxOf (x, y);
            const auto minimum = minOf (x, y);
            const auto stdMaximum = larger (x, y);
            EXPECT_EQ (bits (maximum[0]), bits (ModelMath::maxOf (a, b))) << a << " " << b;
            EXPECT_EQ (bits (maximum[1]), bits (ModelMath::maxOf (b, a))) << a << " " << b;
            EXPECT_EQ (bits (minimum[0]), bits (ModelMath::minOf (a, b))) << a << " " << b;
            EXPECT_EQ (bits (minimum[1]), bits (ModelMath::minOf (b, a))) << a << " " << b;
            EXPECT_EQ (bits (stdMaximum[0]), bits (std::max (a, b))) << a << " " << b;
            EXPECT_EQ (bits (absolute (x)[0]), bits (std::fabs (a))) << a;

            for (const auto e : { 0.0, 1.0e-9 })
            {
                auto state = x;
                follow (state, y, bothLanes (0.25), bothLanes (0.01), bothLanes (e));
                auto left = a;
                auto right = b;
                ModelMath::follow (left, b, 0.25, 0.01, e);
                ModelMath::follow (right, a, 0.25, 0.01, e);
                EXPECT_EQ (bits (state[0]), bits (left)) << a << " " << b << " " << e;
                EXPECT_EQ (bits (state[1]), bits (right)) << a << " " << b << " " << e;
            }
        }
    }
}

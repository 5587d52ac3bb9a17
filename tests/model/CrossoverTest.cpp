#include "Primitives/Crossover.h"
#include "Primitives/ButterworthDesign.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr size_t impulseLength = 1u << 16;

// The impulse response of the sum of a crossover's bands (left channel), and of one band.
template <int Points>
std::vector<double> bandResponse (CrossoverBlock<Points>& block, int band /* -1: the sum */)
{
    std::vector<double> h (impulseLength);
    double bands[CrossoverBlock<Points>::bandCount][2];

    for (size_t n = 0; n < impulseLength; ++n)
    {
        const auto x = n == 0 ? 1.0 : 0.0;
        block.process (x, x, bands);

        double sum = 0.0;
        for (int b = 0; b <= Points; ++b)
            sum += bands[b][0];

        h[n] = band < 0 ? sum : bands[band][0];
    }

    return h;
}

template <int Points>
CrossoverBlock<Points> makeBlock (const double (&frequencies)[CrossoverBlock<Points>::pointCount],
                                  const double (&orders)[CrossoverBlock<Points>::pointCount])
{
    CrossoverBlock<Points> block {};
    block.setUp (frequencies, orders, fs);
    return block;
}
} // namespace

//==============================================================================
// The four crossovers of the model, each with its settings: the bands add up to an all-pass.
TEST (Crossover, EveryInstanceSumsToAnAllPass)
{
    auto five = makeBlock<4> ({ 85.0, 2800.0, 3500.0, 13500.0 }, { 6.0, 1.0, 1.0, 4.0 });
    auto four = makeBlock<3> ({ 120.0, 880.0, 5500.0 }, { 2.0, 2.0, 2.0 });
    auto three = makeBlock<2> ({ 5500.0, 12000.0 }, { 4.0, 4.0 });
    auto two = makeBlock<1> ({ 150.0 }, { 2.0 });

    const auto fiveSum = bandResponse (five, -1);
    const auto fourSum = bandResponse (four, -1);

    EXPECT_LT (TestSpectrum::largestMagnitudeDeviationFromOne (fiveSum), 1.0e-9);
    EXPECT_LT (TestSpectrum::largestMagnitudeDeviationFromOne (fourSum), 1.0e-9);
    EXPECT_LT (TestSpectrum::largestMagnitudeDeviationFromOne (bandResponse (three, -1)), 1.0e-9);
    EXPECT_LT (TestSpectrum::largestMagnitudeDeviationFromOne (bandResponse (two, -1)), 1.0e-9);

    // The all-passes delay low frequencies: mostly the 85 Hz and 120 Hz points.
    EXPECT_NEAR (TestSpectrum::groupDelayAtDc (fiveSum), 360.7, 0.1);
    EXPECT_NEAR (TestSpectrum::groupDelayAtDc (fourSum), 147.3, 0.1);
}

// Without the phase multiplier (m = +1 at orders 2 and 6) the sum has a notch at the crossover.
TEST (Crossover, WithoutThePhaseMultiplierTheSumIsNoAllPass)
{
    auto four = makeBlock<3> ({ 120.0, 880.0, 5500.0 }, { 2.0, 2.0, 2.0 });
    auto five = makeBlock<4> ({ 85.0, 2800.0, 3500.0, 13500.0 }, { 6.0, 1.0, 1.0, 4.0 });

    for (auto& point : four.bank.points)
        point.phase = 1.0;
    for (auto& point : five.bank.points)
        point.phase = 1.0;

    EXPECT_GT (TestSpectrum::largestMagnitudeDeviationFromOne (bandResponse (four, -1)), 0.5);
    EXPECT_GT (TestSpectrum::largestMagnitudeDeviationFromOne (bandResponse (five, -1)), 0.5);
}

// Each band of a Linkwitz-Riley point is -6.02 dB at the crossover, of a Butterworth point -3.01 dB.
TEST (Crossover, BandLevelsAtTheCrossoverFrequency)
{
    const std::pair<double, double> cases[] { { 1.0, -3.0103 }, { 2.0, -6.0206 }, { 3.0, -3.0103 },
                                              { 4.0, -6.0206 }, { 6.0, -6.0206 }, { 8.0, -6.0206 } };

    for (const auto& [order, expectedDb] : cases)
    {
        auto low = makeBlock<1> ({ 1000.0 }, { order });
        auto high = makeBlock<1> ({ 1000.0 }, { order });
        EXPECT_NEAR (TestSpectrum::magnitudeDbAt (bandResponse (low, 0), 1000.0, fs), expectedDb, 1.0e-4) << order;
        EXPECT_NEAR (TestSpectrum::magnitudeDbAt (bandResponse (high, 1), 1000.0, fs), expectedDb, 1.0e-4) << order;
    }
}

TEST (Crossover, FirstOrderBandsAddUpToTheInputExactly)
{
    auto two = makeBlock<1> ({ 2800.0 }, { 1.0 });
    double bands[2][2];

    for (int n = 0; n < 2000; ++n)
    {
        const auto left = std::sin (0.37 * n) + 0.1, right = std::cos (1.3 * n);
        two.process (left, right, bands);
        ASSERT_NEAR (bands[0][0] + bands[1][0], left, 1.0e-14);
        ASSERT_NEAR (bands[0][1] + bands[1][1], right, 1.0e-14);
    }
}

TEST (Crossover, SettingsAreSortedAndClipped)
{
    // Each order stays with its frequency.
    auto sorted = makeBlock<2> ({ 3500.0, 85.0 }, { 4.0, 6.0 });
    EXPECT_EQ (sorted.bank.frequencies[0], 85.0);
    EXPECT_EQ (sorted.bank.orders[0], 6.0);
    EXPECT_EQ (sorted.bank.frequencies[1], 3500.0);
    EXPECT_EQ (sorted.bank.orders[1], 4.0);

    // 0 Hz becomes 1 Hz, half the rate or more becomes rate/2 - 1 (after sorting: 0, 24000,
    // 30000); an order of 0 counts as 1.
    auto clipped = makeBlock<3> ({ 30000.0, 0.0, 24000.0 }, { 2.0, 0.0, 4.0 });
    EXPECT_EQ (clipped.bank.frequencies[0], 1.0);
    EXPECT_EQ (clipped.bank.orders[0], 1.0);
    EXPECT_EQ (clipped.bank.frequencies[1], 23999.0);
    EXPECT_EQ (clipped.bank.frequencies[2], 23999.0);
    EXPECT_EQ (clipped.bank.orders[1], 4.0);
    EXPECT_EQ (clipped.bank.orders[2], 2.0);
}

// A block set up with other settings is retuned before it filters the first sample that brings
// the working ones, and then filters exactly as one set up with them.
TEST (Crossover, RetunesBeforeTheSampleThatChangesItsSettings)
{
    const double working[3] { 120.0, 880.0, 5500.0 };
    const double workingOrders[3] { 2.0, 2.0, 2.0 };

    auto retuned = makeBlock<3> ({ 0.0, 0.0, 0.0 }, { 1.0, 1.0, 1.0 });
    auto direct = makeBlock<3> (working, workingOrders);

    for (int n = 0; n < 500; ++n)
    {
        const auto x = n == 0 ? 1.0 : 0.01 * std::sin (0.05 * n);
        double a[4][2], b[4][2];
        retuned.setSettings (working, workingOrders, fs);
        retuned.process (x, -x, a);
        direct.setSettings (working, workingOrders, fs);
        direct.process (x, -x, b);

        for (int band = 0; band < 4; ++band)
        {
            ASSERT_EQ (a[band][0], b[band][0]) << n;
            ASSERT_EQ (a[band][1], b[band][1]) << n;
        }
    }
}

//==============================================================================
namespace
{
// |H(e^jw)| of a cascade of monic sections.
double cascadeMagnitude (const double (&B)[maxButterworthSections][3], const double (&A)[maxButterworthSections][2],
                         int sections, double frequency)
{
    const auto z1 = std::polar (1.0, -2.0 * TestSpectrum::pi * frequency / fs);
    const auto z2 = z1 * z1;
    std::complex<double> h { 1.0, 0.0 };

    for (int s = 0; s < sections; ++s)
        h *= (B[s][0] + B[s][1] * z1 + B[s][2] * z2) / (1.0 + A[s][0] * z1 + A[s][1] * z2);

    return std::abs (h);
}
} // namespace

// The bilinear Butterworth: |H|^2 = 1 / (1 + (tan(pi f/fs) / tan(pi fc/fs))^(+-2N)).
TEST (ButterworthDesign, MatchesTheAnalyticResponse)
{
    const auto fc = 1000.0;
    const auto w = fc / (fs / 2.0);

    for (int order = 1; order <= 7; ++order)
    {
        double lpB[maxButterworthSections][3], lpA[maxButterworthSections][2];
        double hpB[maxButterworthSections][3], hpA[maxButterworthSections][2];
        const auto lpSections = designLPHPFilter (ButterworthVariant::lowPass, 2 * order, 1.0 - w, lpB, lpA);
        const auto hpSections = designLPHPFilter (ButterworthVariant::highPass, 2 * order, w, hpB, hpA);
        EXPECT_EQ (lpSections, (order + 1) / 2);
        EXPECT_EQ (hpSections, (order + 1) / 2);

        for (const auto f : { 10.0, 300.0, 999.0, 1000.0, 1500.0, 8000.0, 20000.0 })
        {
            const auto ratio = std::tan (TestSpectrum::pi * f / fs) / std::tan (TestSpectrum::pi * fc / fs);
            const auto lowPass = 1.0 / std::sqrt (1.0 + std::pow (ratio, 2.0 * order));
            const auto highPass = 1.0 / std::sqrt (1.0 + std::pow (ratio, -2.0 * order));

            EXPECT_NEAR (cascadeMagnitude (lpB, lpA, lpSections, f), lowPass, 1.0e-9) << order << " " << f;
            EXPECT_NEAR (cascadeMagnitude (hpB, hpA, hpSections, f), highPass, 1.0e-9) << order << " " << f;
        }
    }
}

#pragma once

#include "FilterSection.h"
#include "ModelMath.h"
#include "StereoPair.h"

#include <cstddef>
#include <cstdint>

// Crossover filters. Each crossover point is a Linkwitz-Riley low-pass/high-pass pair for even
// orders (the Butterworth sections used twice) or a Butterworth pair for odd orders. The high-pass
// side carries the phase multiplier m, and every band also passes the all-pass A = LP + m*HP of
// each point at which it was not split, so that the bands add up to an all-pass of the input.

inline constexpr int crossoverSections = 4;

// Low-pass and high-pass cascades of one crossover point (pass-through sections fill the unused
// slots) and its phase multiplier.
struct CrossoverCoefficients
{
    SectionCoefficients lowPass[crossoverSections];
    SectionCoefficients highPass[crossoverSections];
    double phase;
};

// Designs one crossover point. m = -1 for orders 2 and 6 only (where LP - HP is the all-pass),
// +1 otherwise. A frequency at or above half the rate is taken as rate/2 - 1.
void tuneCrossoverFilterCoefficients (double frequency, double order, double sampleRate,
                                      CrossoverCoefficients& out) noexcept;

// States of one cascade: section, s1/s2, each a stereo pair (left in lane 0, right in lane 1).
struct CrossoverCascade
{
    StereoPair s[crossoverSections][2];
};

// A filter bank of Points crossover points (Points + 1 bands). Every occurrence of a low-pass,
// high-pass or all-pass in the topology is its own cascade with its own states.
template <int Points>
struct CrossoverFilterBank
{
    static constexpr int numBands = Points + 1;
    static constexpr int numCascades = Points == 4 ? 16 : (Points == 3 ? 10 : (Points == 2 ? 6 : 2));
    static constexpr auto pointCount = static_cast<std::size_t> (Points);
    static constexpr auto bandCount = static_cast<std::size_t> (numBands);
    static constexpr auto cascadeCount = static_cast<std::size_t> (numCascades);

    std::uint8_t isSetUp, retunePending;
    double frequencies[pointCount]; // ascending
    double orders[pointCount];
    double sampleRate;
    CrossoverCoefficients points[pointCount];
    // The same coefficients in both lanes, made by design() for the stereo cascades.
    StereoSectionCoefficients lowPassPairs[pointCount][crossoverSections];
    StereoSectionCoefficients highPassPairs[pointCount][crossoverSections];

    // Sections each point's cascades actually run: the designed ones (and any pass-through slot
    // whose states are not yet zero), so that pass-through slots cost nothing.
    std::uint8_t activeSections[pointCount][crossoverSections];
    std::uint8_t numActiveSections[pointCount];

    CrossoverCascade cascades[cascadeCount];

    // Clears every cascade state and designs every point again.
    void reset() noexcept;
    // Designs every point again; the states continue.
    void design() noexcept;
    // Filters one stereo sample into the bands, lowest first.
    void process (double left, double right, double (&bands)[bandCount][2]) noexcept;

private:
    // Out of line on purpose: one shared copy of the loop keeps the code a step runs through small
    // enough for the processor's instruction caches, which costs less than the call.
    StereoPair runCascade (int cascade, int point, bool highPass, StereoPair x) noexcept;

    // A = LP + m*HP of a point, on two cascades of its own.
    StereoPair runAllPass (int firstCascade, int point, StereoPair x) noexcept
    {
        const auto low = runCascade (firstCascade, point, false, x);
        const auto high = runCascade (firstCascade + 1, point, true, x);
        return low + bothLanes (points[point].phase) * high;
    }

    StereoPair times (int point, StereoPair x) const noexcept { return bothLanes (points[point].phase) * x; }
};

using TwoBandCrossoverFilter = CrossoverFilterBank<1>;
using ThreeBandCrossoverFilter = CrossoverFilterBank<2>;
using FourBandCrossoverFilter = CrossoverFilterBank<3>;
using FiveBandCrossoverFilter = CrossoverFilterBank<4>;

// A crossover block: the settings as the model gives them, their validation (sorted ascending,
// each order kept with its frequency, frequencies clipped to 1 Hz .. rate/2 - 1) and the bank.
// Settings arrive with every step; the bank is retuned only when one of them changed.
template <int Points>
struct CrossoverBlock
{
    static constexpr int numBands = Points + 1;
    static constexpr auto pointCount = static_cast<std::size_t> (Points);
    static constexpr auto bandCount = static_cast<std::size_t> (numBands);

    // Settings as last given (an order of 0 is stored as 1).
    double frequencies[pointCount];
    double orders[pointCount];
    double sampleRate;

    // Working copies of the latest validation.
    double slopes[pointCount]; // dB per octave, 6 x order
    double sortedFrequencies[pointCount]; // ascending, NaN last
    double clippedFrequencies[pointCount];
    double sortedOrders[pointCount];

    std::uint8_t propertiesChanged, isSetUp;
    CrossoverFilterBank<Points> bank;

    // Takes the settings, validates them, sets the bank up, clears its states and designs it.
    void setUp (const double (&newFrequencies)[pointCount], const double (&newOrders)[pointCount],
                double newSampleRate) noexcept;

    // Hands over this step's settings; each that differs from the stored one marks a retune.
    void setSettings (const double (&newFrequencies)[pointCount], const double (&newOrders)[pointCount],
                      double newSampleRate) noexcept;

    // Clears the bank's states and designs it again.
    void reset() noexcept;

    // Applies changed settings, then splits one stereo sample into the bands, lowest first.
    void process (double left, double right, double (&bands)[bandCount][2]) noexcept;

private:
    void validate() noexcept;
};

//==============================================================================
// The per-sample work, here so that the stages can inline it.

template <int Points>
inline void CrossoverFilterBank<Points>::process (double left, double right,
                                                  double (&bands)[CrossoverFilterBank<Points>::bandCount][2]) noexcept
{
    if (isSetUp == 0)
    {
        isSetUp = 1;
        reset();
    }

    if (retunePending != 0)
        design();

    const auto set = [&bands] (int band, StereoPair v)
    {
        bands[band][0] = v[0];
        bands[band][1] = v[1];
    };
    const auto x = stereoPair (left, right);

    if constexpr (Points == 4)
    {
        // u = A4(LP3(x)); v = m3 HP3(x)
        auto u = runCascade (0, 2, false, x);
        auto v = times (2, runCascade (1, 2, true, x));
        u = runAllPass (2, 3, u);

        // band 1 = LP1(LP2(u)); band 2 = m1 HP1(LP2(u))
        const auto w = runCascade (4, 1, false, u);
        set (0, runCascade (5, 0, false, w));
        set (1, times (0, runCascade (6, 0, true, w)));

        // band 3 = A1(m2 HP2(u))
        const auto z = times (1, runCascade (7, 1, true, u));
        set (2, runAllPass (8, 0, z));

        // t = A2(A1(v)); band 4 = LP4(t); band 5 = m4 HP4(t)
        v = runAllPass (10, 0, v);
        v = runAllPass (12, 1, v);
        set (3, runCascade (14, 3, false, v));
        set (4, times (3, runCascade (15, 3, true, v)));
    }
    else if constexpr (Points == 3)
    {
        // u = A3(LP2(x)); band 1 = LP1(u); band 2 = m1 HP1(u)
        auto u = runCascade (0, 1, false, x);
        u = runAllPass (1, 2, u);
        set (0, runCascade (3, 0, false, u));
        set (1, times (0, runCascade (4, 0, true, u)));

        // v = m2 A1(HP2(x)); band 3 = LP3(v); band 4 = m3 HP3(v)
        auto v = runCascade (5, 1, true, x);
        v = times (1, runAllPass (6, 0, v));
        set (2, runCascade (8, 2, false, v));
        set (3, times (2, runCascade (9, 2, true, v)));
    }
    else if constexpr (Points == 2)
    {
        // u = LP2(x); band 1 = LP1(u); band 2 = m1 HP1(u)
        const auto u = runCascade (0, 1, false, x);
        set (0, runCascade (1, 0, false, u));
        set (1, times (0, runCascade (2, 0, true, u)));

        // band 3 = m2 A1(HP2(x))
        auto v = runCascade (3, 1, true, x);
        v = runAllPass (4, 0, v);
        set (2, times (1, v));
    }
    else
    {
        // band 1 = LP1(x); band 2 = m1 HP1(x)
        set (0, runCascade (0, 0, false, x));
        set (1, times (0, runCascade (1, 0, true, x)));
    }
}

template <int Points>
inline void CrossoverBlock<Points>::setSettings (const double (&newFrequencies)[pointCount],
                                                 const double (&newOrders)[pointCount], double newSampleRate) noexcept
{
    const auto store = [this] (double& setting, double value)
    {
        if (ModelMath::sameSetting (setting, value))
            return;

        setting = value;

        if (isSetUp != 0)
            propertiesChanged = 1;
    };

    for (int p = 0; p < Points; ++p)
    {
        store (frequencies[p], newFrequencies[p]);
        store (orders[p], newOrders[p] == 0.0 ? 1.0 : newOrders[p]);
    }

    store (sampleRate, newSampleRate);
}

template <int Points>
inline void CrossoverBlock<Points>::process (double left, double right, double (&bands)[bandCount][2]) noexcept
{
    if (propertiesChanged != 0)
    {
        propertiesChanged = 0;
        validate();
    }

    bank.process (left, right, bands);
}

using TwoBandCrossover = CrossoverBlock<1>;
using ThreeBandCrossover = CrossoverBlock<2>;
using FourBandCrossover = CrossoverBlock<3>;
using FiveBandCrossover = CrossoverBlock<4>;

#pragma once

#include "FilterSection.h"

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

// States of one cascade: section, channel, s1/s2.
struct CrossoverCascade
{
    double s[crossoverSections][2][2];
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
    void runCascade (int cascade, int point, bool highPass, double& left, double& right) noexcept;
    void runAllPass (int firstCascade, int point, double& left, double& right) noexcept;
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

using TwoBandCrossover = CrossoverBlock<1>;
using ThreeBandCrossover = CrossoverBlock<2>;
using FourBandCrossover = CrossoverBlock<3>;
using FiveBandCrossover = CrossoverBlock<4>;

/*
 * Designs crossover points and runs the bank's cascades. tuneCrossoverFilterCoefficients fills one
 * point's low-pass and high-pass slots from the Butterworth designs. design() does that for every
 * point and lists the slots each point's cascades must run, and runCascade runs only those.
 * CrossoverBlock::validate sorts and clips the settings and copies them into the bank. Once the
 * bank is set up, it also marks a retune, which the bank's process() carries out before its next
 * sample.
 */
#include "Crossover.h"

#include "ButterworthDesign.h"
#include "ModelMath.h"

#include <cmath>

namespace
{
// The unity section, b0 = 1 and nothing else, which fills the slots a design leaves empty.
constexpr SectionCoefficients passThrough { 1.0, 0.0, 0.0, 0.0, 0.0 };

bool isPassThrough (const SectionCoefficients& c) noexcept
{
    return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
}

// NaN sorts after every number.
bool sortsBefore (double a, double b) noexcept { return a < b || (! std::isnan (a) && std::isnan (b)); }

// Which crossover point each cascade of a bank belongs to, in the cascade order of process().
template <int Points>
constexpr int cascadePoint (int cascade) noexcept
{
    if constexpr (Points == 4)
    {
        constexpr int table[16] { 2, 2, 3, 3, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 3, 3 };
        return table[cascade];
    }
    else if constexpr (Points == 3)
    {
        constexpr int table[10] { 1, 2, 2, 0, 0, 1, 0, 0, 2, 2 };
        return table[cascade];
    }
    else if constexpr (Points == 2)
    {
        constexpr int table[6] { 1, 0, 0, 1, 0, 0 };
        return table[cascade];
    }
    else
    {
        constexpr int table[2] { 0, 0 };
        return table[cascade];
    }
}
} // namespace

void tuneCrossoverFilterCoefficients (double frequency, double order, double sampleRate,
                                      CrossoverCoefficients& out) noexcept
{
    // The clamp comes before w is formed, so w stays below 1 and the low-pass design at 1 - w
    // stays above 0.
    if (frequency >= sampleRate / 2.0)
        frequency = sampleRate / 2.0 - 1.0;

    const auto w = frequency / (sampleRate / 2.0);

    out.phase = (order == 2.0 || order == 6.0) ? -1.0 : 1.0;

    // Even orders use the Butterworth of half the order twice.
    const auto even = ModelMath::rt_remd_snf (order, 2.0) == 0.0;
    const auto n = even ? order / 2.0 : order;
    int butterworthOrder = 1;

    // Only a whole n from 1 to 7 is taken, and anything else leaves order 1: order 16 gives n = 8
    // and a first-order design.
    for (int candidate = 1; candidate <= 7; ++candidate)
        if (n == static_cast<double> (candidate))
            butterworthOrder = candidate;

    double lpB[maxButterworthSections][3];
    double lpA[maxButterworthSections][2];
    double hpB[maxButterworthSections][3];
    double hpA[maxButterworthSections][2];
    // Both sides have the same order, so the low-pass count also serves the high-pass.
    const auto count = designLPHPFilter (ButterworthVariant::lowPass, 2 * butterworthOrder, 1.0 - w, lpB, lpA);
    designLPHPFilter (ButterworthVariant::highPass, 2 * butterworthOrder, w, hpB, hpA);

    for (int i = 0; i < crossoverSections; ++i)
    {
        out.lowPass[i] = passThrough;
        out.highPass[i] = passThrough;
    }

    // With order 4, n = 2 and count is 1: the section goes into slots 0 and 2, and slots 1 and 3
    // stay pass-through. With order 6, count is 2 and the two copies fill all four slots.
    const auto copies = even ? 2 : 1;

    for (int copy = 0; copy < copies; ++copy)
    {
        const auto first = copy * 2; // the second copy starts at the third slot

        for (int i = 0; i < count && first + i < crossoverSections; ++i)
        {
            out.lowPass[first + i] = { lpB[i][0], lpB[i][1], lpB[i][2], lpA[i][0], lpA[i][1] };
            out.highPass[first + i] = { hpB[i][0], hpB[i][1], hpB[i][2], hpA[i][0], hpA[i][1] };
        }
    }
}

//==============================================================================
template <int Points>
void CrossoverFilterBank<Points>::reset() noexcept
{
    // States are zeroed before design() because design() keeps a pass-through slot active while
    // its states hold a value. After a reset, only designed slots run.
    for (auto& cascade : cascades)
        cascade = CrossoverCascade {};

    design();
}

template <int Points>
void CrossoverFilterBank<Points>::design() noexcept
{
    for (int p = 0; p < Points; ++p)
        tuneCrossoverFilterCoefficients (frequencies[p], orders[p], sampleRate, points[p]);

    // A slot is listed if either side of the point is designed there, or if any cascade that
    // cascadePoint maps to this point still holds state in it.
    for (int p = 0; p < Points; ++p)
    {
        numActiveSections[p] = 0;

        for (int s = 0; s < crossoverSections; ++s)
        {
            auto needed = ! isPassThrough (points[p].lowPass[s]) || ! isPassThrough (points[p].highPass[s]);

            // A slot that became pass-through keeps running while its states still hold a value.
            for (int c = 0; c < numCascades && ! needed; ++c)
                if (cascadePoint<Points> (c) == p)
                    for (int ch = 0; ch < 2; ++ch)
                        needed = needed || cascades[c].s[s][0][ch] != 0.0 || cascades[c].s[s][1][ch] != 0.0;

            if (needed)
                activeSections[p][numActiveSections[p]++] = static_cast<std::uint8_t> (s);
        }
    }

    for (int p = 0; p < Points; ++p)
    {
        for (int s = 0; s < crossoverSections; ++s)
        {
            lowPassPairs[p][s] = inBothLanes (points[p].lowPass[s]);
            highPassPairs[p][s] = inBothLanes (points[p].highPass[s]);
        }
    }

    retunePending = 0;
}

template <int Points>
StereoPair CrossoverFilterBank<Points>::runCascade (int cascade, int point, bool highPass, StereoPair x) noexcept
{
    const auto& sections = highPass ? highPassPairs[point] : lowPassPairs[point];
    auto& states = cascades[cascade].s;

    for (int i = 0; i < numActiveSections[point]; ++i)
    {
        const auto s = activeSections[point][i];
        x = runSection (sections[s], states[s], x);
    }

    return x;
}

//==============================================================================
template <int Points>
void CrossoverBlock<Points>::setUp (const double (&newFrequencies)[pointCount], const double (&newOrders)[pointCount],
                                    double newSampleRate) noexcept
{
    *this = CrossoverBlock {};

    for (int p = 0; p < Points; ++p)
    {
        frequencies[p] = newFrequencies[p];
        orders[p] = newOrders[p] == 0.0 ? 1.0 : newOrders[p];
    }

    sampleRate = newSampleRate;
    // The block was just zeroed, so bank.isSetUp is still 0 here and validate marks no retune.
    // bank.reset() below designs the bank directly. Setting bank.isSetUp first keeps bank.process
    // from resetting again on its first sample.
    validate();
    isSetUp = 1;
    bank.isSetUp = 1;
    bank.reset();
}

template <int Points>
void CrossoverBlock<Points>::reset() noexcept
{
    bank.reset();
}

template <int Points>
void CrossoverBlock<Points>::validate() noexcept
{
    int permutation[pointCount];

    for (int p = 0; p < Points; ++p)
    {
        // Orders travel through the sort as slopes, 6 dB per octave each, and are divided by 6
        // again when read back through the permutation.
        slopes[p] = 6.0 * orders[p];
        sortedFrequencies[p] = frequencies[p];
        permutation[p] = p;
    }

    // Stable insertion sort, NaN last.
    for (int i = 1; i < Points; ++i)
    {
        const auto key = sortedFrequencies[i];
        const auto index = permutation[i];
        auto j = i - 1;

        // sortsBefore is strict, so equal frequencies keep their order. Frequencies {2000, 500}
        // with orders {4, 2} come out as {500, 2000}, with permutation {1, 0} and orders {2, 4}.
        while (j >= 0 && sortsBefore (key, sortedFrequencies[j]))
        {
            sortedFrequencies[j + 1] = sortedFrequencies[j];
            permutation[j + 1] = permutation[j];
            --j;
        }

        sortedFrequencies[j + 1] = key;
        permutation[j + 1] = index;
    }

    for (int p = 0; p < Points; ++p)
    {
        auto f = sortedFrequencies[p];

        if (f >= sampleRate / 2.0)
            f = sampleRate / 2.0 - 1.0;
        if (f == 0.0)
            f = 1.0;

        clippedFrequencies[p] = f;
        sortedOrders[p] = slopes[permutation[p]] / 6.0;
    }

    bank.sampleRate = sampleRate;

    for (int p = 0; p < Points; ++p)
    {
        bank.frequencies[p] = clippedFrequencies[p];
        bank.orders[p] = sortedOrders[p];
    }

    // No retune is marked before the bank is set up, because the bank's own reset on its first
    // sample designs from these settings.
    if (bank.isSetUp != 0)
        bank.retunePending = 1;
}

// These are explicit instantiations for every bank size, since these members are defined here
// rather than in the header.
template struct CrossoverFilterBank<1>;
template struct CrossoverFilterBank<2>;
template struct CrossoverFilterBank<3>;
template struct CrossoverFilterBank<4>;
template struct CrossoverBlock<1>;
template struct CrossoverBlock<2>;
template struct CrossoverBlock<3>;
template struct CrossoverBlock<4>;

#include "Crossover.h"

#include "ButterworthDesign.h"
#include "ModelMath.h"

#include <cmath>

namespace
{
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
    if (frequency >= sampleRate / 2.0)
        frequency = sampleRate / 2.0 - 1.0;

    const auto w = frequency / (sampleRate / 2.0);

    out.phase = (order == 2.0 || order == 6.0) ? -1.0 : 1.0;

    const auto even = ModelMath::rt_remd_snf (order, 2.0) == 0.0;
    const auto n = even ? order / 2.0 : order;
    int butterworthOrder = 1;

    for (int candidate = 1; candidate <= 7; ++candidate)
        if (n == static_cast<double> (candidate))
            butterworthOrder = candidate;

    double lpB[maxButterworthSections][3];
    double lpA[maxButterworthSections][2];
    double hpB[maxButterworthSections][3];
    double hpA[maxButterworthSections][2];
    const auto count = designLPHPFilter (ButterworthVariant::lowPass, 2 * butterworthOrder, 1.0 - w, lpB, lpA);
    designLPHPFilter (ButterworthVariant::highPass, 2 * butterworthOrder, w, hpB, hpA);

    for (int i = 0; i < crossoverSections; ++i)
    {
        out.lowPass[i] = passThrough;
        out.highPass[i] = passThrough;
    }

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
    for (auto& cascade : cascades)
        cascade = CrossoverCascade {};

    design();
}

template <int Points>
void CrossoverFilterBank<Points>::design() noexcept
{
    for (int p = 0; p < Points; ++p)
        tuneCrossoverFilterCoefficients (frequencies[p], orders[p], sampleRate, points[p]);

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
                        needed = needed || cascades[c].s[s][ch][0] != 0.0 || cascades[c].s[s][ch][1] != 0.0;

            if (needed)
                activeSections[p][numActiveSections[p]++] = static_cast<std::uint8_t> (s);
        }
    }

    retunePending = 0;
}

template <int Points>
void CrossoverFilterBank<Points>::runCascade (int cascade, int point, bool highPass, double& left,
                                              double& right) noexcept
{
    const auto& sections = highPass ? points[point].highPass : points[point].lowPass;
    auto& states = cascades[cascade].s;

    for (int i = 0; i < numActiveSections[point]; ++i)
    {
        const auto s = activeSections[point][i];
        left = runSection (sections[s], states[s][0], left);
        right = runSection (sections[s], states[s][1], right);
    }
}

template <int Points>
void CrossoverFilterBank<Points>::runAllPass (int firstCascade, int point, double& left, double& right) noexcept
{
    auto lowLeft = left, lowRight = right;
    auto highLeft = left, highRight = right;
    runCascade (firstCascade, point, false, lowLeft, lowRight);
    runCascade (firstCascade + 1, point, true, highLeft, highRight);

    const auto m = points[point].phase;
    left = lowLeft + m * highLeft;
    right = lowRight + m * highRight;
}

template <int Points>
void CrossoverFilterBank<Points>::process (double left, double right,
                                           double (&bands)[CrossoverFilterBank<Points>::bandCount][2]) noexcept
{
    if (isSetUp == 0)
    {
        isSetUp = 1;
        reset();
    }

    if (retunePending != 0)
        design();

    const auto set = [&bands] (int band, double m, double l, double r)
    {
        bands[band][0] = m * l;
        bands[band][1] = m * r;
    };

    if constexpr (Points == 4)
    {
        // u = A4(LP3(x)); v = m3 HP3(x)
        auto uL = left, uR = right, vL = left, vR = right;
        runCascade (0, 2, false, uL, uR);
        runCascade (1, 2, true, vL, vR);
        vL *= points[2].phase;
        vR *= points[2].phase;
        runAllPass (2, 3, uL, uR);

        // band 1 = LP1(LP2(u)); band 2 = m1 HP1(LP2(u))
        auto wL = uL, wR = uR;
        runCascade (4, 1, false, wL, wR);
        auto b1L = wL, b1R = wR, b2L = wL, b2R = wR;
        runCascade (5, 0, false, b1L, b1R);
        runCascade (6, 0, true, b2L, b2R);
        set (0, 1.0, b1L, b1R);
        set (1, points[0].phase, b2L, b2R);

        // band 3 = A1(m2 HP2(u))
        auto zL = uL, zR = uR;
        runCascade (7, 1, true, zL, zR);
        zL *= points[1].phase;
        zR *= points[1].phase;
        runAllPass (8, 0, zL, zR);
        set (2, 1.0, zL, zR);

        // t = A2(A1(v)); band 4 = LP4(t); band 5 = m4 HP4(t)
        runAllPass (10, 0, vL, vR);
        runAllPass (12, 1, vL, vR);
        auto b4L = vL, b4R = vR, b5L = vL, b5R = vR;
        runCascade (14, 3, false, b4L, b4R);
        runCascade (15, 3, true, b5L, b5R);
        set (3, 1.0, b4L, b4R);
        set (4, points[3].phase, b5L, b5R);
    }
    else if constexpr (Points == 3)
    {
        // u = A3(LP2(x)); band 1 = LP1(u); band 2 = m1 HP1(u)
        auto uL = left, uR = right;
        runCascade (0, 1, false, uL, uR);
        runAllPass (1, 2, uL, uR);
        auto b1L = uL, b1R = uR, b2L = uL, b2R = uR;
        runCascade (3, 0, false, b1L, b1R);
        runCascade (4, 0, true, b2L, b2R);
        set (0, 1.0, b1L, b1R);
        set (1, points[0].phase, b2L, b2R);

        // v = m2 A1(HP2(x)); band 3 = LP3(v); band 4 = m3 HP3(v)
        auto vL = left, vR = right;
        runCascade (5, 1, true, vL, vR);
        runAllPass (6, 0, vL, vR);
        vL *= points[1].phase;
        vR *= points[1].phase;
        auto b3L = vL, b3R = vR, b4L = vL, b4R = vR;
        runCascade (8, 2, false, b3L, b3R);
        runCascade (9, 2, true, b4L, b4R);
        set (2, 1.0, b3L, b3R);
        set (3, points[2].phase, b4L, b4R);
    }
    else if constexpr (Points == 2)
    {
        // u = LP2(x); band 1 = LP1(u); band 2 = m1 HP1(u)
        auto uL = left, uR = right;
        runCascade (0, 1, false, uL, uR);
        auto b1L = uL, b1R = uR, b2L = uL, b2R = uR;
        runCascade (1, 0, false, b1L, b1R);
        runCascade (2, 0, true, b2L, b2R);
        set (0, 1.0, b1L, b1R);
        set (1, points[0].phase, b2L, b2R);

        // band 3 = m2 A1(HP2(x))
        auto vL = left, vR = right;
        runCascade (3, 1, true, vL, vR);
        runAllPass (4, 0, vL, vR);
        set (2, points[1].phase, vL, vR);
    }
    else
    {
        // band 1 = LP1(x); band 2 = m1 HP1(x)
        auto b1L = left, b1R = right, b2L = left, b2R = right;
        runCascade (0, 0, false, b1L, b1R);
        runCascade (1, 0, true, b2L, b2R);
        set (0, 1.0, b1L, b1R);
        set (1, points[0].phase, b2L, b2R);
    }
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
    validate();
    isSetUp = 1;
    bank.isSetUp = 1;
    bank.reset();
}

template <int Points>
void CrossoverBlock<Points>::setSettings (const double (&newFrequencies)[pointCount],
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

    if (bank.isSetUp != 0)
        bank.retunePending = 1;
}

template <int Points>
void CrossoverBlock<Points>::process (double left, double right, double (&bands)[bandCount][2]) noexcept
{
    if (propertiesChanged != 0)
    {
        propertiesChanged = 0;
        validate();
    }

    bank.process (left, right, bands);
}

template struct CrossoverFilterBank<1>;
template struct CrossoverFilterBank<2>;
template struct CrossoverFilterBank<3>;
template struct CrossoverFilterBank<4>;
template struct CrossoverBlock<1>;
template struct CrossoverBlock<2>;
template struct CrossoverBlock<3>;
template struct CrossoverBlock<4>;

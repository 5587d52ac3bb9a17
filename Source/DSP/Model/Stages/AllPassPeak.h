#pragma once

#include "../Primitives/FixedFilters.h"

#include <algorithm>

// Peak estimator of the codec side chain and the high-frequency band limiters: seven pairs of
// first-order all-passes in series, each pair delaying the signal by a little under two samples
// with unit magnitude, so that the taps between the pairs sample the waveform between the input
// samples. The peak is the largest magnitude among eight taps: the input (weighted), the outputs
// of pairs 1 to 5, the output of pair 6 (weighted) and the output of pair 7.

inline constexpr int allPassPeakPairs = 7;

struct AllPassPeakConstants
{
    double coefficient = 0.057; // of every first-order all-pass (k + z^-1) / (1 + k z^-1)
    double coefficientLimit = 0.999999999; // the coefficient is clamped to 0 .. this
    double inputTapGain = 1.015;
    double sixthTapGain = 1.007;
};

// The states of both channels: two per pair, left in lane 0 and right in lane 1.
struct AllPassPeakState
{
    StereoPair s[2 * allPassPeakPairs];
};

// The peaks of both channels at once; each lane computes what the mono detector computes.
inline StereoPair allPassPeak (const AllPassPeakConstants& c, AllPassPeakState& state, StereoPair x) noexcept
{
    const auto k = bothLanes (std::clamp (c.coefficient, 0.0, c.coefficientLimit));
    auto peak = absolute (bothLanes (c.inputTapGain) * x);
    auto v = x;

    for (int pair = 0; pair < allPassPeakPairs; ++pair)
    {
        v = runAllPass (k, state.s[2 * pair], v);
        v = runAllPass (k, state.s[2 * pair + 1], v);
        peak = larger (peak, absolute (pair == 5 ? bothLanes (c.sixthTapGain) * v : v));
    }

    return peak;
}

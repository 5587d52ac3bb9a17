#pragma once

#include "FilterSection.h"

#include <cstdint>

// Stereo DC blocker: y = x - LP(x), with LP a fixed sixth-order elliptic low-pass (three
// transposed-direct-form-II sections). A constant input leaves 0.011447 of itself (-38.8 dB): the
// low-pass has 0.1 dB of pass-band ripple, so its gain at 0 Hz is 10^(-0.1/20), not 1.
struct DCBlocker
{
    std::uint8_t initialised;
    StereoPair states[3][2]; // section, s1/s2; left in lane 0, right in lane 1

    // Restarts the blocker: the next call begins from zero states.
    void init() noexcept;

    // Filters one stereo sample. Out of line on purpose: one shared copy for the many blockers of
    // a step keeps the code the step runs through small.
    StereoPair process (StereoPair x) noexcept;
    void process (double& left, double& right) noexcept;
};

namespace DCBlockerTables
{
// Elliptic low-pass, order 6 at 48 kHz: 0.1 dB ripple to 24 Hz, -3 dB at 25.6 Hz, at least 60 dB
// down above 37.2 Hz; numerators of sections 2 and 3 are (1, b1, ~1).
inline constexpr SectionCoefficients lowPass[3] {
    { 0.00099742650487488, -0.001994576327422799, 0.0009974265048748802, -1.996966921746864, 0.9969703848303482 },
    { 1.0, -1.9999582534323965, 0.9999999999999989, -1.9982307614714991, 0.9982385159591015 },
    { 1.0, -1.9999750408954486, 1.0000000000000002, -1.9994687437776628, 0.9994796034101068 },
};

// The same sections with each coefficient in both lanes.
inline constexpr StereoSectionCoefficients lowPassPairs[3] {
    inBothLanes (lowPass[0]),
    inBothLanes (lowPass[1]),
    inBothLanes (lowPass[2]),
};
} // namespace DCBlockerTables

inline void DCBlocker::process (double& left, double& right) noexcept
{
    const auto y = process (stereoPair (left, right));
    left = y[0];
    right = y[1];
}

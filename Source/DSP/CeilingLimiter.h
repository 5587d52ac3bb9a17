#pragma once

#include <cstdint>
#include <vector>

// Holds a stereo stream under a ceiling, sample for sample, with a short look-ahead. Where a sample
// would pass the ceiling, the gain of both channels ramps down ahead of it to exactly what that
// sample needs, holds, and ramps back: a dip of the whole programme rather than a clipped peak.
// Where nothing passes the ceiling the stream only comes out `lookAhead` samples late, otherwise
// unchanged. Allocates only in prepare.
class CeilingLimiter
{
public:
    void prepare (int lookAheadSamples);
    void reset() noexcept;

    int getLatencySamples() const noexcept { return lookAhead; }

    // The largest magnitude a sample may come out with; no limit until one is set.
    void setCeiling (double newCeiling) noexcept { ceiling = newCeiling; }

    // Processes samples in place; each comes out lookAhead samples later than it went in.
    void process (float* left, float* right, int numSamples) noexcept;

private:
    bool anyOverCeiling (const float* left, const float* right, int numSamples) const noexcept;
    void delayOnly (float* left, float* right, int numSamples) noexcept;
    void processSample (float& left, float& right) noexcept;

    int lookAhead = 0;
    double ceiling = 0.0;

    int64_t position = 0;
    int slot = 0; // position modulo lookAhead
    std::vector<float> delayed[2]; // the last lookAhead input samples, by position
    std::vector<float> incoming[2]; // room for the next delay line while a block passes
    std::vector<double> smoothing; // the last lookAhead window minima, by position
    double smoothingSum = 0.0;
    int belowUnity = 0; // window minima below 1 in `smoothing`

    // The gains the samples of the last lookAhead + 1 positions need, as a queue of rising gains
    // (positions and gains) in a ring: its front is the smallest of them.
    std::vector<int64_t> minimumPositions;
    std::vector<double> minimumGains;
    int queueFront = 0, queueLength = 0;
};

#include "CeilingLimiter.h"

#include <algorithm>
#include <cmath>
#include <limits>

void CeilingLimiter::prepare (int lookAheadSamples)
{
    lookAhead = std::max (1, lookAheadSamples);
    const auto size = static_cast<size_t> (lookAhead);

    for (auto& channel : delayed)
        channel.assign (size, 0.0f);

    smoothing.assign (size, 1.0);
    minimumPositions.assign (size + 2, 0);
    minimumGains.assign (size + 2, 1.0);
    ceiling = std::numeric_limits<double>::infinity();
    reset();
}

void CeilingLimiter::reset() noexcept
{
    for (auto& channel : delayed)
        std::fill (channel.begin(), channel.end(), 0.0f);

    std::fill (smoothing.begin(), smoothing.end(), 1.0);
    smoothingSum = static_cast<double> (lookAhead);
    belowUnity = 0;
    position = 0;
    queueFront = queueBack = 0;
}

// With g[t] the gain sample t needs (1, or the ceiling over its magnitude), m[t] the smallest g
// over positions t - lookAhead .. t, the sample that went in at t - lookAhead comes out at t with
// the mean of m over the last lookAhead positions. Each of those minima covers that sample's
// position, so the mean is no larger than the gain the sample needs: it comes out at or under the
// ceiling. The gain falls over lookAhead samples before a peak and rises over as many after it.
void CeilingLimiter::process (float* left, float* right, int numSamples) noexcept
{
    if (lookAhead == 0)
        return;

    const auto queueSize = static_cast<int64_t> (minimumGains.size());

    for (int i = 0; i < numSamples; ++i)
    {
        const auto peak =
            std::max (std::abs (static_cast<double> (left[i])), std::abs (static_cast<double> (right[i])));
        const auto needed = peak > ceiling ? ceiling / peak : 1.0;

        // The window minimum: drop gains from the back that the new one undercuts, and the front
        // once it has left the window.
        while (queueBack > queueFront && minimumGains[static_cast<size_t> ((queueBack - 1) % queueSize)] >= needed)
            --queueBack;

        minimumPositions[static_cast<size_t> (queueBack % queueSize)] = position;
        minimumGains[static_cast<size_t> (queueBack % queueSize)] = needed;
        ++queueBack;

        if (minimumPositions[static_cast<size_t> (queueFront % queueSize)] < position - lookAhead)
            ++queueFront;

        const auto windowMinimum = minimumGains[static_cast<size_t> (queueFront % queueSize)];

        // The mean of the last lookAhead minima; exactly 1 while they all are.
        const auto slot = static_cast<size_t> (position % lookAhead);
        belowUnity += (windowMinimum < 1.0 ? 1 : 0) - (smoothing[slot] < 1.0 ? 1 : 0);
        smoothingSum += windowMinimum - smoothing[slot];
        smoothing[slot] = windowMinimum;

        if (belowUnity == 0)
            smoothingSum = static_cast<double> (lookAhead);

        const auto gain = std::min (1.0, smoothingSum / static_cast<double> (lookAhead));

        const auto outLeft = delayed[0][slot];
        const auto outRight = delayed[1][slot];
        delayed[0][slot] = left[i];
        delayed[1][slot] = right[i];

        left[i] = static_cast<float> (outLeft * gain);
        right[i] = static_cast<float> (outRight * gain);
        ++position;
    }
}

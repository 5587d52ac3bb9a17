#include "CeilingLimiter.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void CeilingLimiter::prepare (int lookAheadSamples)
{
    lookAhead = std::max (1, lookAheadSamples);
    const auto size = static_cast<size_t> (lookAhead);

    for (auto& channel : delayed)
        channel.assign (size, 0.0f);

    for (auto& channel : incoming)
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
    slot = 0;
    queueFront = 0;
    queueLength = 0;
}

void CeilingLimiter::process (float* left, float* right, int numSamples) noexcept
{
    if (lookAhead == 0 || numSamples <= 0)
        return;

    // The common case: no gain below 1 anywhere in the windows, and no sample over the ceiling.
    // The block then only passes the delay, exactly as the full computation would pass it.
    const auto atRest = belowUnity == 0 && (queueLength == 0 || minimumGains[static_cast<size_t> (queueFront)] == 1.0);

    if (atRest && ! anyOverCeiling (left, right, numSamples))
    {
        delayOnly (left, right, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        processSample (left[i], right[i]);
}

bool CeilingLimiter::anyOverCeiling (const float* left, const float* right, int numSamples) const noexcept
{
    for (const auto* channel : { left, right })
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (channel, numSamples);

        if (static_cast<double> (std::max (-range.getStart(), range.getEnd())) > ceiling)
            return true;
    }

    return false;
}

void CeilingLimiter::delayOnly (float* left, float* right, int numSamples) noexcept
{
    if (numSamples < lookAhead)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            std::swap (left[i], delayed[0][static_cast<size_t> (slot)]);
            std::swap (right[i], delayed[1][static_cast<size_t> (slot)]);

            if (++slot == lookAhead)
                slot = 0;
        }
    }
    else
    {
        // The block's last lookAhead samples become the delay line; the rest move up by lookAhead,
        // behind what the delay line held, oldest first.
        const auto tail = static_cast<size_t> (numSamples - lookAhead);
        const auto oldest = static_cast<std::ptrdiff_t> (slot);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto* samples = ch == 0 ? left : right;
            auto& line = delayed[ch];
            std::copy (samples + tail, samples + numSamples, incoming[ch].begin());
            std::memmove (samples + lookAhead, samples, tail * sizeof (float));
            const auto next = std::copy (line.begin() + oldest, line.end(), samples);
            std::copy (line.begin(), line.begin() + oldest, next);
            line.swap (incoming[ch]);
        }

        slot = 0;
    }

    position += numSamples;

    // Every gain of the window is 1: the newest stands for all of them.
    queueFront = 0;
    queueLength = 1;
    minimumPositions[0] = position - 1;
    minimumGains[0] = 1.0;
}

// With g[t] the gain sample t needs (1, or the ceiling over its magnitude) and m[t] the smallest g
// over positions t - lookAhead .. t, the sample that went in at t - lookAhead comes out at t with
// the mean of m over the last lookAhead positions. Each of those minima covers that sample's
// position, so the mean is no larger than the gain the sample needs: it comes out at or under the
// ceiling. The gain falls over lookAhead samples before a peak and rises over as many after it.
void CeilingLimiter::processSample (float& left, float& right) noexcept
{
    const auto queueSize = static_cast<int> (minimumGains.size());
    const auto at = [queueSize] (int index) { return static_cast<size_t> (index % queueSize); };

    const auto peak = std::max (std::abs (static_cast<double> (left)), std::abs (static_cast<double> (right)));
    const auto needed = peak > ceiling ? ceiling / peak : 1.0;

    // The window minimum: a queue of rising gains. Drop those at the back that the new one
    // undercuts, then the front once it has left the window; the front is the minimum.
    while (queueLength > 0 && minimumGains[at (queueFront + queueLength - 1)] >= needed)
        --queueLength;

    minimumPositions[at (queueFront + queueLength)] = position;
    minimumGains[at (queueFront + queueLength)] = needed;
    ++queueLength;

    if (minimumPositions[static_cast<size_t> (queueFront)] < position - lookAhead)
    {
        queueFront = static_cast<int> (at (queueFront + 1));
        --queueLength;
    }

    const auto windowMinimum = minimumGains[static_cast<size_t> (queueFront)];

    // The mean of the last lookAhead minima; exactly 1 while they all are.
    const auto index = static_cast<size_t> (slot);
    belowUnity += (windowMinimum < 1.0 ? 1 : 0) - (smoothing[index] < 1.0 ? 1 : 0);
    smoothingSum += windowMinimum - smoothing[index];
    smoothing[index] = windowMinimum;

    if (belowUnity == 0)
        smoothingSum = static_cast<double> (lookAhead);

    const auto gain = std::min (1.0, smoothingSum / static_cast<double> (lookAhead));

    const auto outLeft = delayed[0][index];
    const auto outRight = delayed[1][index];
    delayed[0][index] = left;
    delayed[1][index] = right;
    left = static_cast<float> (outLeft * gain);
    right = static_cast<float> (outRight * gain);

    if (++slot == lookAhead)
        slot = 0;

    ++position;
}

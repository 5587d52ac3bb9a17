#pragma once

#include "StereoPair.h"

#include <cstddef>

// A delay line of Length stereo pairs. The output is the oldest pair; at the end of a step the
// stage pushes the newest. A pair pushed at the end of step n is the output in step n + Length.
template <std::size_t Length>
struct StereoDelayLine
{
    double pairs[Length][2];
    std::size_t oldest; // slot of the output pair, and of the next push

    double outputLeft() const noexcept { return pairs[oldest][0]; }
    double outputRight() const noexcept { return pairs[oldest][1]; }

    void push (double left, double right) noexcept
    {
        pairs[oldest][0] = left;
        pairs[oldest][1] = right;
        oldest = oldest + 1 == Length ? 0 : oldest + 1;
    }
};

// A stereo FIR filter of Taps taps, both channels sharing the taps:
// y = sum of taps[k] * x[n - k] for k = 0 .. Taps - 1, summed newest first, where x[n] is this
// step's input pair, which then becomes the newest pair of the history. The history is kept twice
// over so that the sum runs over contiguous memory, and as pairs so that one vector operation
// serves both channels (see StereoPair.h: each lane sums in the same order as a mono filter would).
// The taps come with each value in both lanes (FirTaps::pairs), ready to multiply a pair.
template <std::size_t Taps>
struct StereoFirFilter
{
    StereoPair history[2 * Taps];
    std::size_t newest;
    // For processHeld: how many of the latest inputs each had the bits of the one before (at most
    // Taps), and the latest sum.
    std::size_t heldInputs;
    StereoPair lastSum;

    StereoPair process (const StereoPair (&taps)[Taps], StereoPair x) noexcept
    {
        push (x);
        return sum (taps);
    }

    // process() for an input that often holds still, with taps that never change. Once the last
    // Taps + 1 inputs are alike bit for bit, the history is the one the previous step summed, so
    // the sum is the previous step's, taken as it stands.
    StereoPair processHeld (const StereoPair (&taps)[Taps], StereoPair x) noexcept
    {
        const auto held = sameBits (x, history[newest]);
        push (x);
        heldInputs = held ? (heldInputs < Taps ? heldInputs + 1 : Taps) : 0;

        if (heldInputs < Taps)
            lastSum = sum (taps);

        return lastSum;
    }

    // The two halves of process: the input becomes the newest pair, then the taps are applied.
    void push (StereoPair x) noexcept
    {
        newest = newest == 0 ? Taps - 1 : newest - 1;
        replaceNewest (x);
    }

    void replaceNewest (StereoPair x) noexcept
    {
        history[newest] = x;
        history[newest + Taps] = x;
    }

    StereoPair sum (const StereoPair (&taps)[Taps]) const noexcept
    {
        const StereoPair* values = history + newest;
        StereoPair total = bothLanes (0.0);
        std::size_t k = 0;

        // Four taps a round, in tap order: the same sum, with less loop overhead.
        for (; k + 4 <= Taps; k += 4)
        {
            total += taps[k] * values[k];
            total += taps[k + 1] * values[k + 1];
            total += taps[k + 2] * values[k + 2];
            total += taps[k + 3] * values[k + 3];
        }

        for (; k < Taps; ++k)
            total += taps[k] * values[k];

        return total;
    }
};

// The sums of two filters of the same length side by side, each in its own tap order: the same
// results as two calls of sum, but the two chains of additions overlap instead of following one
// another.
template <std::size_t Taps>
void sumSideBySide (const StereoFirFilter<Taps>& a, const StereoPair (&tapsA)[Taps], StereoPair& sumA,
                    const StereoFirFilter<Taps>& b, const StereoPair (&tapsB)[Taps], StereoPair& sumB) noexcept
{
    const StereoPair* valuesA = a.history + a.newest;
    const StereoPair* valuesB = b.history + b.newest;
    auto totalA = bothLanes (0.0);
    auto totalB = bothLanes (0.0);

    std::size_t k = 0;

    for (; k + 2 <= Taps; k += 2)
    {
        totalA += tapsA[k] * valuesA[k];
        totalB += tapsB[k] * valuesB[k];
        totalA += tapsA[k + 1] * valuesA[k + 1];
        totalB += tapsB[k + 1] * valuesB[k + 1];
    }

    for (; k < Taps; ++k)
    {
        totalA += tapsA[k] * valuesA[k];
        totalB += tapsB[k] * valuesB[k];
    }

    sumA = totalA;
    sumB = totalB;
}

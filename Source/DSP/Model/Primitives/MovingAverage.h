#pragma once

#include "ModelMath.h"

#include <cstdint>

// Exponentially weighted moving average with forgetting factor lambda:
//   y = (1 - 1/w) * m + x / w;  then w = lambda * w + 1 and m = y,
// starting from w = 1 and m = 0, so the first output equals the first input. With lambda below 1
// the weight tends to 1 / (1 - lambda); with lambda = 1 the output is the running mean of every
// input since the start. A change of lambda keeps the weight and the output.
struct MovingAverage
{
    double storedLambda;
    std::uint8_t isSetUp, started, updatePending;
    double lambda, weight, mean;

    // Restarts the average; the next call starts it with the forgetting factor then given.
    void init (double initialLambda) noexcept;

    double process (double x, double newLambda) noexcept;
};

//==============================================================================
// The per-sample work, here so that the stages can inline it.

inline double MovingAverage::process (double x, double newLambda) noexcept
{
    if (! ModelMath::sameSetting (storedLambda, newLambda))
    {
        storedLambda = newLambda;

        if (isSetUp != 0)
            updatePending = 1;
    }

    if (started == 0)
    {
        weight = 1.0;
        mean = 0.0;
        lambda = storedLambda;
        started = 1;
        updatePending = 0;
    }

    if (updatePending != 0)
    {
        lambda = storedLambda;
        updatePending = 0;
    }

    const auto y = (1.0 - 1.0 / weight) * mean + x / weight;
    weight = lambda * weight + 1.0;
    mean = y;
    return y;
}

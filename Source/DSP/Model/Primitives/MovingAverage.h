#pragma once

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

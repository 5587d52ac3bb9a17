#include "MovingAverage.h"

#include "ModelMath.h"

void MovingAverage::init (double initialLambda) noexcept
{
    *this = MovingAverage {};
    storedLambda = initialLambda;
    isSetUp = 1;
}

double MovingAverage::process (double x, double newLambda) noexcept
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

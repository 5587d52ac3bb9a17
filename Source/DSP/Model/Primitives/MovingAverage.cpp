/*
 * Zeroes every field, so the next process restarts weight and mean, then stores the factor and
 * marks the average set up.
 */
#include "MovingAverage.h"

#include "ModelMath.h"

void MovingAverage::init (double initialLambda) noexcept
{
    *this = MovingAverage {};
    storedLambda = initialLambda;
    isSetUp = 1;
}

/*
 * Filters one stereo sample through a section normalised by a0, running each channel on local
 * copies of its two states. The copies are written back afterwards, so statesIn and statesOut may
 * be separate arrays.
 */
#include "FilterSection.h"

#include <cmath>

void filterSection (const double (&b)[3], const double (&a)[3], const double (&x)[2], const double (&statesIn)[4],
                    double (&y)[2], double (&statesOut)[4]) noexcept
{
    const auto c = normalisedSection (b, a);

    double left[2] { statesIn[0], statesIn[1] };
    double right[2] { statesIn[2], statesIn[3] };

    y[0] = runSection (c, left, x[0]);
    y[1] = runSection (c, right, x[1]);

    statesOut[0] = left[0];
    statesOut[1] = left[1];
    statesOut[2] = right[0];
    statesOut[3] = right[1];
}

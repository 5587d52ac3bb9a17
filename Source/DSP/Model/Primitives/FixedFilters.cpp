/*
 * Runs a sample through n fixed sections in turn, each output feeding the next, with section c[i]
 * using state s[i]. With n = 0 the input comes back unchanged.
 */
#include "FixedFilters.h"

double runFixedSections (const FixedSection* c, FixedSectionState* s, std::size_t n, double x) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        x = runFixedSection (c[i], s[i], x);

    return x;
}

StereoPair runFixedSections (const FixedSection* c, StereoFixedSectionState* s, std::size_t n, StereoPair x) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        x = runFixedSection (c[i], s[i], x);

    return x;
}

#include "DCBlocker.h"

void DCBlocker::init() noexcept
{
    // The states would be cleared by the first call anyway; clearing them now as well keeps a
    // re-initialised blocker identical to a new one.
    *this = DCBlocker {};
}

StereoPair DCBlocker::process (StereoPair x) noexcept
{
    if (initialised == 0)
    {
        *this = DCBlocker {};
        initialised = 1;
    }

    auto lp = x;

    for (int s = 0; s < 3; ++s)
        lp = runSection (DCBlockerTables::lowPassPairs[s], states[s], lp);

    return x - lp;
}

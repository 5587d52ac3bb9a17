#include "DCBlocker.h"

void DCBlocker::init() noexcept
{
    // The states would be cleared by the first call anyway; clearing them now as well keeps a
    // re-initialised blocker identical to a new one.
    *this = DCBlocker {};
}

void DCBlocker::process (double& left, double& right) noexcept
{
    if (initialised == 0)
    {
        *this = DCBlocker {};
        initialised = 1;
    }

    double* const channels[2] { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const auto x = *channels[c];
        auto lp = x;

        for (int s = 0; s < 3; ++s)
            lp = runSection (DCBlockerTables::lowPass[s], states[c][s], lp);

        *channels[c] = x - lp;
    }
}

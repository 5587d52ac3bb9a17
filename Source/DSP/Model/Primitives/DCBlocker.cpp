#include "DCBlocker.h"

void DCBlocker::init() noexcept
{
    // The states would be cleared by the first call anyway; clearing them now as well keeps a
    // re-initialised blocker identical to a new one.
    *this = DCBlocker {};
}

#include "BandGates.h"

#include "../Tolvarine5_V0_23Vun.h"

void bandGatesInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs& y) noexcept
{
    resetStageState (x.bandGates);
    y.syncLevel = 0.0;
}

void bandGatesStep (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
    // Not built yet: every gate stays closed and the sync level stays where it is.
}

void bandGatesUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

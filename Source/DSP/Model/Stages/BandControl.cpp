#include "BandControl.h"

#include "../Tolvarine5_V0_23Vun.h"

void bandControlInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    resetStageState (x.bandControl);
}

void bandControlStep (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs& y) noexcept
{
    // Not built yet: no gain reduction, no gate lit.
    for (auto& gain : y.bandGainDb)
        gain = 0.0;

    y.levellerGainDb = 0.0;

    for (auto& flag : y.gateFlags)
        flag = 0;
}

void bandControlUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

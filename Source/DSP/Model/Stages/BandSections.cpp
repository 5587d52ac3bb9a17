#include "BandSections.h"

#include "../Tolvarine5_V0_23Vun.h"

void bandSectionsInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.bandSections;

    resetStageState (st);

    for (auto& section : st.sectionDcBlockers)
        for (auto& blocker : section)
            blocker.init();
}

void bandSectionsStep (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
    // Not built yet.
}

void bandSectionsUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

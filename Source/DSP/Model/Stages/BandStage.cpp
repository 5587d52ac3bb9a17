#include "BandStage.h"

#include "../Tolvarine5_V0_23Vun.h"

void bandStageInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.bandStage;
    const auto& c = p.bandStage;

    resetStageState (st);
    st.bandSplit.setUp (c.bandSplitSetUpFrequencies, c.bandSplitSetUpOrders, c.designRate);
    st.lowBandDcBlocker.init();
}

void bandStageStep (const ModelTunables&, ModelSignals& s, ModelStates&, ModelOutputs&) noexcept
{
    // Not built yet: passes the signal through.
    s.bandStage.bandStageOut[0] = s.inputStage.detailEqOut[0];
    s.bandStage.bandStageOut[1] = s.inputStage.detailEqOut[1];
}

void bandStageUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

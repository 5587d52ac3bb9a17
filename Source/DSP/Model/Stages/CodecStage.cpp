#include "CodecStage.h"

#include "../Tolvarine5_V0_23Vun.h"

void codecStageInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.codecStage;
    const auto& c = p.codecStage;

    resetStageState (st);
    st.monoSplit.setUp (c.monoSplitFrequency, c.monoSplitOrder, c.designRate);
    st.codecEq.setUp (c.codecEqRate, c.codecEqBandwidth, 0.0, 0.0);
    st.sideDcBlocker.init();
    st.sideEq.setUp (c.designRate, c.sideEqBandwidth, c.sideEqCentre, c.sideEqGainDb);
    st.preEmphasis.init();
}

void codecStageStep (const ModelTunables&, ModelSignals& s, ModelStates&, ModelOutputs&) noexcept
{
    // Not built yet: passes the signal through.
    auto& out = s.codecStage;
    out.agcInput[0] = out.codecStageOut[0] = s.bandStage.bandStageOut[0];
    out.agcInput[1] = out.codecStageOut[1] = s.bandStage.bandStageOut[1];
}

void codecStageUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

#include "InputStage.h"

#include "../Tolvarine5_V0_23Vun.h"

void inputStageInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.inputStage;
    const auto& c = p.inputStage;

    resetStageState (st);
    st.dcBlocker.init();
    st.lowShelf.setUp (c.designRate, c.lowShelfGainDb, c.lowShelfSlope, c.lowShelfFrequency, ShelvingFilter::lowShelf);
    st.detailSplit.setUp (c.detailSplitFrequencies, c.detailSplitOrders, c.designRate);
}

void inputStageStep (const ModelTunables&, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    // Not built yet: passes the input through.
    auto& out = s.inputStage;
    out.noiseValue = 0.1 * x.random.value;
    out.bandLimitedInput[0] = out.detailEqOut[0] = s.inLeft;
    out.bandLimitedInput[1] = out.detailEqOut[1] = s.inRight;
}

void inputStageUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

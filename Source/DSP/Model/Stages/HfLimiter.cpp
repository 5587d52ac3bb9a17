#include "HfLimiter.h"

#include "../Tolvarine5_V0_23Vun.h"

void hfLimiterInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.hfLimiter;
    const auto& c = p.hfLimiter;

    resetStageState (st);
    st.hfSplit.setUp (c.hfSplitFrequencies, c.hfSplitSetUpOrders, c.designRate);
    st.detectorDeEmphasis.init();
    st.outputDeEmphasis.init();
}

void hfLimiterStep (const ModelTunables&, ModelSignals& s, ModelStates&, ModelOutputs&) noexcept
{
    // Not built yet: passes the signal through.
    auto& out = s.hfLimiter;
    out.hfLimiterOut[0] = out.deEmphasisOut[0] = s.codecStage.codecStageOut[0];
    out.hfLimiterOut[1] = out.deEmphasisOut[1] = s.codecStage.codecStageOut[1];
}

void hfLimiterUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

#include "Leveller.h"

#include "../Tolvarine5_V0_23Vun.h"

void levellerInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.leveller;

    resetStageState (st);
    st.detectorDcBlocker.init();
    st.longAverage.init (p.leveller.longAverageLambda);
    st.shortAverage.init (p.leveller.shortAverageLambda);
}

void levellerFeedbackStep (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

void levellerStep (const ModelTunables&, ModelSignals& s, ModelStates&, ModelOutputs&) noexcept
{
    // Not built yet: passes the signal through with no gain.
    auto& out = s.leveller;

    for (int c = 0; c < 2; ++c)
        out.levellerInput[c] = out.levellerCore[c] = out.levellerOut[c] = s.hfLimiter.hfLimiterOut[c];

    out.levellerDivisor = 1.0;
}

void levellerUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

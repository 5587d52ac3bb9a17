#include "OutputLimiter.h"

#include "../Tolvarine5_V0_23Vun.h"

void outputLimiterInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    resetStageState (x.outputLimiter);
}

void outputLimiterStep (const ModelTunables&, ModelSignals& s, ModelStates&, ModelOutputs& y) noexcept
{
    // Not built yet: passes the signal through with no gain reduction.
    auto& out = s.outputLimiter;

    for (int c = 0; c < 2; ++c)
    {
        out.outputFilterOut[c] = s.lfClipper.lfClipperOut[c];
        out.limiterDivisor[c] = 1.0;
    }

    out.stereoGain = 1.0;
    y.limiterGainDb = 0.0;
}

void outputLimiterUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

#include "OutputStage.h"

#include "../Tolvarine5_V0_23Vun.h"

void outputStageInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    resetStageState (x.outputStage);
}

void outputStageStep (const ModelTunables&, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    // The random value of the next step.
    x.random.advance();

    // Not built yet: the output filter's signal as it stands.
    y.outLeft = s.outputLimiter.outputFilterOut[0];
    y.outRight = s.outputLimiter.outputFilterOut[1];
}

void outputStageUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}

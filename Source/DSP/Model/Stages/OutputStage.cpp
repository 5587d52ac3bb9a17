#include "OutputStage.h"

#include "../Tolvarine5_V0_23Vun.h"

void outputStageInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    resetStageState (x.outputStage);
}

void outputStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    // The random value of the next step.
    x.random.advance();

    // The oldest pair of the limiter's delay, before the delay advances at the end of the step.
    const auto& limiter = s.outputLimiter;
    const auto& delay = x.outputLimiter.limiterDelay;
    const auto makeUp = p.outputStage.limiterMakeUp;

    y.outLeft = 1.0 / limiter.limiterDivisor[0] * delay.outputLeft() * makeUp * limiter.outputCeiling * s.outputGain;
    y.outRight = 1.0 / limiter.limiterDivisor[1] * delay.outputRight() * makeUp * limiter.outputCeiling * s.outputGain;
}

void outputStageUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept {}

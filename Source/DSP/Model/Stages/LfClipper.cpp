#include "LfClipper.h"

#include "../Primitives/ModelMath.h"
#include "../Tolvarine5_V0_23Vun.h"

void lfClipperInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    resetStageState (x.lfClipper);
}

void lfClipperStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    const auto& c = p.lfClipper;
    auto& st = x.lfClipper;
    auto& out = s.lfClipper;

    const auto upper = c.clipLimit;
    const auto lower = c.clipLowerFactor * c.clipLimit;
    double smoothedExcess[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto input = s.widebandCompressor.widebandCompressorOut[ch];
        const auto low = st.lfSplitFir[ch].process (c.lfSplitFir.h, input);
        const auto excess = ModelMath::saturate (low, lower, upper) - low + 1.0e-9 * s.inputStage.noiseValue;
        smoothedExcess[ch] = st.lfExcessFir[ch].process (c.lfExcessFir.h, excess);
    }

    // In dual-mono mode (parked in levellerGainDb) the gain follows half the leveller sensitivity.
    const auto target = y.levellerGainDb > 0.5 ? c.dualMonoTargetShare * x.leveller.lufsDriveSmoothed : s.lufsTarget;
    ModelMath::follow (st.targetGain, target, c.targetRate, c.targetRate);

    out.lfClipperOut[0] = (st.clipperDelay.outputLeft() + smoothedExcess[0]) * c.outputGain * st.targetGain;
    out.lfClipperOut[1] = (st.clipperDelay.outputRight() + smoothedExcess[1]) * c.outputGain * st.targetGain;
}

void lfClipperUpdate (const ModelTunables&, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    const auto& in = s.widebandCompressor.widebandCompressorOut;
    x.lfClipper.clipperDelay.push (in[0], in[1]);
}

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
    const auto& input = s.widebandCompressor.widebandCompressorOut;
    const auto offset = 1.0e-9 * s.inputStage.noiseValue;

    // While the low part stays within the limits, as it mostly does, the excess is 0 + offset
    // (x - x is +0 for every finite x): known before the low part is. So the excess filter sums
    // with that value side by side with the split filter, and sums again only when the true excess
    // differs from it in any bit. Either way the result is that of the true excess.
    const auto expected = bothLanes (0.0 + offset);
    st.lfSplitFir.push (stereoPair (input[0], input[1]));
    st.lfExcessFir.push (expected);

    StereoPair low, smoothedExcess;
    sumSideBySide (st.lfSplitFir, c.lfSplitFir.pairs, low, st.lfExcessFir, c.lfExcessFir.pairs, smoothedExcess);

    const auto excess = stereoPair (ModelMath::saturate (low[0], lower, upper) - low[0] + offset,
                                    ModelMath::saturate (low[1], lower, upper) - low[1] + offset);

    if (! sameBits (excess, expected))
    {
        st.lfExcessFir.replaceNewest (excess);
        smoothedExcess = st.lfExcessFir.sum (c.lfExcessFir.pairs);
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

#include "InputStage.h"

#include "../Primitives/ModelMath.h"
#include "../Tolvarine5_V0_23Vun.h"

using ModelMath::follow;
using ModelMath::saturate;

namespace
{
// The adaptive gains only ever lift: anything below 1, and a gain that is not a number, counts as 1.
double liftGain (double gain) noexcept { return gain > 1.0 ? gain : 1.0; }
} // namespace

void inputStageInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.inputStage;
    const auto& c = p.inputStage;

    resetStageState (st);
    st.dcBlocker.init();
    st.lowShelf.setUp (c.designRate, c.lowShelfGainDb, c.lowShelfSlope, c.lowShelfFrequency, ShelvingFilter::lowShelf);
    st.detailSplit.setUp (c.detailSplitFrequencies, c.detailSplitOrders, c.designRate);
}

void inputStageStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    const auto& c = p.inputStage;
    auto& st = x.inputStage;
    auto& kept = st.kept;
    auto& out = s.inputStage;
    const auto& control = x.bandControl; // gains of the previous step

    // Anti-denormal noise, the same offset on both channels.
    out.noiseValue = c.noiseScale * x.random.value;
    const auto offset = c.offsetScale * out.noiseValue;

    // Lows follower and the shape the low band's detector section uses.
    follow (st.lowsSmoothed, s.lows, c.lowsRate, c.lowsRate);
    out.lowsShape = saturate (c.lowsShapeBase - (st.lowsSmoothed * st.lowsSmoothed - 1.0), c.lowsShapeLimits[0],
                              c.lowsShapeLimits[1]);

    // DC blocking and the input low shelf.
    double left = s.inLeft + offset;
    double right = s.inRight + offset;
    st.dcBlocker.process (left, right);
    st.lowShelf.setSettings (c.designRate, c.lowShelfGainDb, c.lowShelfSlope, c.lowShelfFrequency);
    st.lowShelf.process (left, right);

    // Density follower; the density term follows rises at once and falls through 0.5 Hz.
    const auto densityTarget = saturate (s.density, c.densityTargetLimits[0], c.densityTargetLimits[1]);
    follow (st.densitySmoothed, densityTarget, c.densityRate, c.densityRate);
    const auto densityClamped =
        saturate (saturate (st.densitySmoothed, c.densityTargetLimits[0], c.densityTargetLimits[1]),
                  c.densityTermLimits[0], c.densityTermLimits[1]);
    const auto densitySmooth = runOnePoleLowPass (c.densityTermSmoother, kept.densityTermSmoother, densityClamped);
    out.densityTerm = densitySmooth > densityClamped ? densitySmooth : densityClamped;

    // Band limits, bass band, bass enhancement, five-band split and detail gains, both channels at
    // once. Both band-limit filters always run, so that switching a bypass never meets stale states.
    const auto shelfOut = stereoPair (left, right);
    const auto highPassed = runFixedCascade (c.highPass, kept.highPass, shelfOut);
    const auto lowPassIn = c.inputHighPassBypass == 1 ? shelfOut : highPassed;
    const auto lowPassed = runFixedCascade (c.lowPass, kept.lowPass, lowPassIn);
    const auto limited = c.inputLowPassBypass == 1 ? lowPassIn : lowPassed;
    out.bandLimitedInput[0] = limited[0];
    out.bandLimitedInput[1] = limited[1];

    const auto bandA = runFixedCascade (c.bassBandPassA, kept.bassBandPassA, limited);
    const auto bandB = runFixedCascade (c.bassBandPassB, kept.bassBandPassB, limited);
    const auto bass = bandA + bothLanes (c.bassBandPassBGain) * bandB;
    out.bass[0] = bass[0];
    out.bass[1] = bass[1];

    const auto bassGain = liftGain (control.bassGain);
    const auto enhanced = s.tolvarineBass > 0.5 ? bothLanes (bassGain) * bass + (limited - bass) : limited;

    st.detailSplit.setSettings (c.detailSplitFrequencies, c.detailSplitOrders, c.designRate);
    st.detailSplit.process (enhanced[0], enhanced[1], out.detailBands);

    const auto lowGain = liftGain (control.detailGainLow);
    const auto presenceGain = liftGain (control.detailGainPresence);
    const auto airGain = liftGain (control.detailGainAir);
    const auto& b = out.detailBands;

    for (int ch = 0; ch < 2; ++ch)
        out.detailEqOut[ch] = lowGain * b[0][ch] + b[1][ch] + b[3][ch] + presenceGain * b[2][ch] + airGain * b[4][ch];
}

void inputStageUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
    // Every state of this stage is advanced in its step: no later stage reads them this step.
}

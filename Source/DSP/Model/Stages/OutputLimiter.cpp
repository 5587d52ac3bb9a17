#include "OutputLimiter.h"

#include "../Tolvarine5_V0_23Vun.h"

#include <algorithm>
#include <cmath>

using ModelMath::saturate;

namespace
{
// The largest level in the window, taken in slot order as std::max_element takes it: in each lane
// the first slot's level if it is not a number, otherwise the largest of the levels that are
// numbers. Four runs over every fourth slot shorten the chain of comparisons to a quarter; the
// runs after the first start from -inf, so that they pass over a NaN as the scan in slot order
// does. Which of several equal levels wins matters only for +0 and -0, so a largest level of 0
// takes the scan in slot order itself.
StereoPair windowMaximum (const StereoPair (&window)[limiterWindowLength]) noexcept
{
    static_assert (limiterWindowLength % 4 == 0, "four runs of equal length");
    const auto lowest = bothLanes (-ModelMath::infinity);
    auto run0 = window[0];
    auto run1 = larger (lowest, window[1]);
    auto run2 = larger (lowest, window[2]);
    auto run3 = larger (lowest, window[3]);

    for (std::size_t slot = 4; slot < limiterWindowLength; slot += 4)
    {
        run0 = larger (run0, window[slot]);
        run1 = larger (run1, window[slot + 1]);
        run2 = larger (run2, window[slot + 2]);
        run3 = larger (run3, window[slot + 3]);
    }

    auto largest = larger (larger (run0, run1), larger (run2, run3));

    if (largest[0] == 0.0 || largest[1] == 0.0)
    {
        largest = window[0];

        for (std::size_t slot = 1; slot < limiterWindowLength; ++slot)
            largest = larger (largest, window[slot]);
    }

    return largest;
}
} // namespace

void outputLimiterInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    resetStageState (x.outputLimiter);
}

void outputLimiterStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    const auto& c = p.outputLimiter;
    auto& st = x.outputLimiter;
    auto& kept = st.kept;
    auto& out = s.outputLimiter;
    const auto& in = s.lfClipper.lfClipperOut;
    const auto noiseOffset = 1.0e-9 * s.inputStage.noiseValue;

    // Stereo gain: programme that is nearly mono (little side against mid) is turned down by up to
    // 3 dB, very slowly. The envelope normalises the high-passed channels.
    const auto highPassed = runFixedSection (c.stereoHighPass, kept.stereoHighPass, stereoPair (in[0], in[1]));
    const auto hL = highPassed[0];
    const auto hR = highPassed[1];
    const auto peak =
        std::max (std::max (std::abs (c.stereoPeakGain * hL), std::abs (c.stereoPeakGain * hR)), c.stereoPeakFloor);

    const auto attack =
        ModelMath::hysteresisCompare (peak, kept.attackFlag != 0, c.envelopeHysteresis, st.stereoEnvelope);
    const auto release =
        c.envelopeReleaseShare * st.stereoEnvelope > peak + (kept.releaseFlag != 0 ? c.envelopeHysteresis : 0.0);
    kept.attackFlag = attack ? 1 : 0;
    kept.releaseFlag = release ? 1 : 0;
    st.stereoEnvelope +=
        ((attack ? c.envelopeAttackRate : 0.0) + (release ? c.envelopeReleaseRate : 0.0)) * (peak - st.stereoEnvelope);

    const auto u = hL / (c.normaliseShare * st.stereoEnvelope);
    const auto v = hR / (c.normaliseShare * st.stereoEnvelope);
    const auto mid = std::abs (u + v);
    const auto side = std::abs (v - u);
    const auto ratio =
        saturate (c.ratioGain * std::max (side, c.ratioFloor) / std::max (mid, c.ratioFloor), c.ratioMin, c.ratioMax);

    const auto ratioSmoothed = runFixedSection (c.ratioLowPass, kept.ratioLowPass, ratio);
    const auto midSmoothed = runFixedSection (c.midLowPass, kept.midLowPass, mid);
    kept.midGate =
        ModelMath::hysteresisCompare (midSmoothed, kept.midGate != 0, c.midGateHysteresis, c.midGateThreshold) ? 1 : 0;

    // While the mid gate is closed the follower holds (it moves only by the 1e-9 offset).
    ModelMath::follow (st.stereoFollower, kept.midGate != 0 ? ratio : st.stereoFollower, c.stereoFollowerRate,
                       c.stereoFollowerRate);

    out.stereoGain =
        saturate (runFixedSection (c.gainLowPass, kept.gainLowPass, std::max (ratioSmoothed, st.stereoFollower)),
                  c.stereoGainMin, c.stereoGainMax);

    // Output filter.
    const auto filtered = runFixedCascade (c.outputFilter, kept.outputFilter,
                                           stereoPair (in[0], in[1]) * bothLanes (out.stereoGain));
    out.outputFilterOut[0] = filtered[0];
    out.outputFilterOut[1] = filtered[1];

    // Limiter side chain, both channels at once: the windowed peak level.
    double windowed[2];

    {
        const auto k = bothLanes (c.phaseRotatorCoefficient);
        auto q = (stereoPair (out.outputFilterOut[0], out.outputFilterOut[1]) + bothLanes (noiseOffset))
                 * bothLanes (c.sideChainGain) * bothLanes (c.sideChainTrim);
        auto largest = absolute (q);

        for (int pair = 0; pair < phaseRotatorPairs; ++pair)
        {
            q = runAllPass (k, st.phaseRotator[2 * pair], q);
            q = runAllPass (k, st.phaseRotator[2 * pair + 1], q);
            largest = larger (largest, absolute (q));
        }

        double level[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto estimate = std::max (c.peakGain * largest[ch], c.peakFloor);
            level[ch] = std::max (ModelMath::powerDb (estimate) - c.levelOffsetDb, c.levelFloorDb);
        }

        // The largest level in the window.
        st.limiterPeakWindow[st.windowSlot] = stereoPair (level[0], level[1]);
        const auto windowMax = windowMaximum (st.limiterPeakWindow);
        windowed[0] = windowMax[0];
        windowed[1] = windowMax[1];
    }

    st.windowSlot = st.windowSlot + 1 == limiterWindowLength ? 0 : st.windowSlot + 1;

    // Level per channel: instant attack; release only while the windowed level stays well below.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto flag = ModelMath::hysteresisCompare (c.flagFactor * windowed[ch], kept.limiterFlag[ch] != 0,
                                                        c.flagHysteresis, st.limiterLevel[ch]);
        kept.limiterFlag[ch] = flag ? 1 : 0;

        ModelMath::follow (st.limiterHold[ch], flag ? 1.0 : 0.0, c.holdUpRate, c.holdDownRate, 0.0);

        const auto releaseRate = st.limiterHold[ch] <= c.holdLimit ? c.levelReleaseRate : 0.0;
        ModelMath::follow (st.limiterLevel[ch], windowed[ch], c.levelUpRate, releaseRate, 0.0);
    }

    // The floor follows the long-term reduction, so the gain does not pump back fully between peaks.
    ModelMath::follow (st.limiterFloorState, std::max (st.limiterLevel[0], st.limiterLevel[1]), c.floorUpRate,
                       c.floorDownRate, 0.0);

    // dualMonoMode travels in levellerGainDb until the meters are written.
    const auto floorShare =
        y.levellerGainDb > 0.5 ? c.floorShareDualMono : (s.musicMode > 0.5 ? c.floorShareMusic : c.floorShareSpeech);
    const auto floor = floorShare * st.limiterFloorState;

    double divisor[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto reduction = std::max (std::max (st.limiterLevel[ch], floor) - c.reductionOffsetDb, 0.0);
        divisor[ch] = std::max (ModelMath::powerOfTen (0.05 * reduction), c.divisorFloor);
    }

    // While the limiter rests the divisor holds still, and so does its smoothed value.
    const auto smoothed = st.divisorFir.processHeld (c.divisorFir.pairs, stereoPair (divisor[0], divisor[1]));
    out.limiterDivisor[0] = smoothed[0];
    out.limiterDivisor[1] = smoothed[1];

    out.outputCeiling = c.ceilingTrim * s.truePeak;

    const auto meterGain = 1.0 / std::max (out.limiterDivisor[0], out.limiterDivisor[1]) + c.meterOffset;
    y.limiterGainDb = st.meterLevel (meterGain, ModelMath::powerDb);
}

void outputLimiterUpdate (const ModelTunables&, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    // After the output samples have read the oldest pair.
    const auto& filtered = s.outputLimiter.outputFilterOut;
    x.outputLimiter.limiterDelay.push (filtered[0], filtered[1]);
}

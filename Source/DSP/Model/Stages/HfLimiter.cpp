/*
 * Limits the mid (5.5 to 12 kHz) and high (above 12 kHz) bands of the codec stage's output, then
 * undoes the pre-emphasis. Init resets the state and sets up the split and both shelves. Each step
 * splits codecStageOut, builds a detector from the de-emphasised, high-passed upper bands, and
 * runs one limiter per upper band. Each limiter's gain scales its band before the three bands are
 * summed and de-emphasised. The step reads codecIndex, emphasisGainDb and codecStageOut from
 * s.codecStage, so the codec stage's step must have run earlier in the same sample.
 */
#include "HfLimiter.h"

#include "../Tolvarine5_V0_23Vun.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double switchOn = 0.5; // a switch tunable is on above this
} // namespace

void hfLimiterInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.hfLimiter;
    const auto& c = p.hfLimiter;

    resetStageState (st);
    st.hfSplit.setUp (c.hfSplitFrequencies, c.hfSplitSetUpOrders, c.designRate);
    st.detectorDeEmphasis.init();
    st.outputDeEmphasis.init();
}

void hfLimiterStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.hfLimiter;
    auto& kept = st.kept;
    auto& out = s.hfLimiter;
    const auto& c = p.hfLimiter;
    const auto& codec = s.codecStage;
    const auto choice = codecChoice (codec.codecIndex);

    // Split at 5.5 and 12 kHz.
    st.hfSplit.setSettings (c.hfSplitFrequencies, c.hfSplitOrders, c.designRate);
    // out.bands[0] is below 5.5 kHz, [1] the mid band and [2] the high band; mid and high alias
    // those rows.
    st.hfSplit.process (codec.codecStageOut[0], codec.codecStageOut[1], out.bands);
    const auto& mid = out.bands[1];
    const auto& high = out.bands[2];

    // Detector: the upper bands without the pre-emphasis, above 205 Hz. It is never lifted.
    double q[2] { mid[0] + high[0], mid[1] + high[1] };
    // Negating the codec stage's emphasis gain cancels its shelf: codec choice 2 lifts by 10 dB
    // there and cuts by 10 dB here.
    st.detectorDeEmphasis.process (q[0], q[1], -codec.emphasisGainDb, c.deEmphasisSlope, c.deEmphasisFrequency);

    const auto detector = runFixedCascade (c.detectorHighPass, kept.detectorHighPass, stereoPair (q[0], q[1]));
    out.detector[0] = detector[0];
    out.detector[1] = detector[1];

    ModelMath::follow (st.highsSmoothed, s.highs, c.highsRate, c.highsRate);

    const auto divisorScale = s.musicMode > switchOn ? c.divisorScaleMusic : c.divisorScaleSpeech;
    const auto divisorRise = ModelMath::saturate (c.divisorRise, 0.0, 1.0);
    const auto divisorFall = ModelMath::saturate (c.divisorFall, 0.0, 1.0);

    for (int ch = 0; ch < 2; ++ch)
    {
        // With the highs setting settled at 1, the divisor aims at 2.51189 (+8 dB) times the
        // detector's magnitude.
        ModelMath::follow (st.divisor[ch], std::fabs (divisorScale * out.detector[ch] * st.highsSmoothed), divisorRise,
                           divisorFall);
        // The floor of 1 means the division only ever shrinks the band, so quiet passages reach
        // the detector at their own level times the trim.
        out.hfDivisor[ch] = std::max (st.divisor[ch], c.divisorFloor);
    }

    // Choice 3 gets 0.65 and every other choice 0.85.
    const auto trim = choice == 3 ? c.trimChoice3 : (choice == 0 ? c.trimChoice0 : c.trimChoices12);
    const auto holdFall = ModelMath::computeTimeConstant (c.holdTimeMs, c.samplesPerMs);

    for (int limiter = 0; limiter < 2; ++limiter)
    {
        const auto& band = out.bands[limiter + 1];
        double detectorIn[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            // The high band's divisor is 1.1885 times larger, so it needs 1.5 dB more level to
            // reach the same detector input.
            const auto divisor = limiter == 0 ? out.hfDivisor[ch] : c.highBandDivisorScale * out.hfDivisor[ch];
            detectorIn[ch] = band[ch] / divisor * trim;
        }

        const auto peaks =
            allPassPeak (c.peakDetector, st.peakAllPass[limiter], stereoPair (detectorIn[0], detectorIn[1]));

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto over = std::max (peaks[ch] - c.threshold, c.overFloor);

            // The flag compares with the level of the previous sample, the hold follows the new
            // flag, and the level moves under the new hold.
            auto& level = st.level[limiter][ch];
            auto& hold = st.hold[limiter][ch];
            auto& flag = kept.flag[limiter][ch];
            flag = ModelMath::hysteresisCompare (c.flagGain * over, flag != 0, c.flagHysteresis, level) ? 1 : 0;
            ModelMath::follow (hold, flag != 0 ? 1.0 : 0.0, c.holdRise, holdFall, 0.0);
            // While the hold stays above 0.99999 the fall rate is 0, so the level cannot drop
            // until the flag has been off long enough for the hold to decay.
            ModelMath::follow (level, over, c.levelRise, hold > c.holdThreshold ? 0.0 : c.levelFall, 0.0);
        }

        // The smoother takes the louder channel's level, so both channels share one slow
        // component.
        const auto average = runOnePoleLowPass (c.averageSmoother, kept.average[limiter],
                                                std::max (st.level[limiter][0], st.level[limiter][1]));

        for (int ch = 0; ch < 2; ++ch)
        {
            // Example for the mid limiter: a level of 0.5 above 0.707 times the average gives r =
            // 0.8 x 0.5 = 0.4, and the gain settles towards 1 / 1.4, about 0.714.
            const auto r =
                std::max (c.reductionScale[limiter] * std::max (st.level[limiter][ch], c.averageWeight * average)
                              + c.reductionOffset,
                          c.reductionFloor);
            const auto reduction = runOnePoleLowPass (c.reductionSmoother, kept.reduction[limiter][ch], r);
            out.limiterGain[limiter][ch] = 1.0 / (1.0 + reduction);
        }
    }

    // The lowest band is added back unscaled, so it never takes gain reduction.
    for (int ch = 0; ch < 2; ++ch)
        out.hfLimiterOut[ch] = out.limiterGain[0][ch] * mid[ch] + out.bands[0][ch] + out.limiterGain[1][ch] * high[ch];

    // De-emphasis: undoes the pre-emphasis, except for a lift that codec choice 3 keeps.
    const auto deEmphasisDb =
        codec.codecIndex > 2.0 ? -codec.emphasisGainDb + c.deEmphasisLiftDb : -codec.emphasisGainDb;
    out.deEmphasisOut[0] = out.hfLimiterOut[0];
    out.deEmphasisOut[1] = out.hfLimiterOut[1];
    // For codec choice 3 the shelf cuts by -15 + 2 = -13 dB, keeping a 2 dB lift of the
    // pre-emphasis.
    st.outputDeEmphasis.process (out.deEmphasisOut[0], out.deEmphasisOut[1], deEmphasisDb, c.deEmphasisSlope,
                                 c.deEmphasisFrequency);
}

void hfLimiterUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
    // Every state of this stage moves within its step: nothing after it reads them before then.
}

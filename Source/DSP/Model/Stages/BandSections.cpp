#include "BandSections.h"

#include "../Primitives/ModelMath.h"
#include "../Tolvarine5_V0_23Vun.h"

#include <cmath>

using ModelMath::follow;
using ModelMath::maxOf;
using ModelMath::minOf;
using ModelMath::saturate;

namespace
{
// The over coefficient C_s of a section.
double overCoefficient (const BandSectionsConstants& c, int section, bool bassOn) noexcept
{
    const auto base = sectionOverBase (c, section, bassOn);
    const auto factor = section == 0 ? c.lowOverFactor[bassOn ? 1 : 0] : c.overFactor[section - 1];
    return saturate (base * saturate (factor * c.overFactorScale, c.overFactorLimits[0], c.overFactorLimits[1]),
                     c.overCoefficientLimits[0], c.overCoefficientLimits[1]);
}

// The control term m of band k (2 to 4, index 0 to 2) from the previous step's control states.
double bandControlTerm (const ModelTunables& p, const ModelStates& x, int index) noexcept
{
    const auto& control = x.bandControl;
    return controlTermFrom (p.bandStage, control.bandControlA[index], control.bandControlB[index]);
}

// Gain law of band k (2 to 4, index 0 to 2), shared with the low band; then the band times its
// gain and drive term.
void bandGain (const ModelTunables& p, ModelSignals& s, ModelStates& x, int index, double tone, const double (&band)[2],
               double (&driven)[2]) noexcept
{
    const auto& shared = p.bandStage;
    const auto& terms = s.bandStage;
    auto& st = x.bandSections;
    const auto& control = x.bandControl; // control states and boosts of the previous step

    const auto controlTerm = bandControlTerm (p, x, index);
    const auto drive =
        maxOf ((shared.boostWeight * control.bandBoost[index] + 0.0 + tone) * x.bandStage.driveSmoothed, 0.0);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto gain = bandGainLaw (shared, terms, st.bandDetector[index][ch] + controlTerm,
                                       st.releaseFollower[index][ch], st.kept.gainSmoother[index][ch]);

        s.bandSections.bandGain[index][ch] = gain;
        driven[ch] = band[ch] * gain * drive;
    }
}

// The detector sections, each on its input u (stereo): the side-chain compressor, the all-pass
// peak detector, the release follower, the over flag and the increment of the band's detector
// state. Both channels at once, on pairs; only the logarithms and the powers run on each channel
// alone. No section depends on another, so they run side by side, phase by phase: the processor
// then overlaps the long chains of the four sections (logarithm, power, division) instead of
// waiting for each in turn. Every value is computed as a section on its own would compute it.
void detectorSections (const ModelTunables& p, ModelSignals& s, ModelStates& x, const StereoPair (&u)[4],
                       const double (&controlTerms)[4]) noexcept
{
    const auto& c = p.bandSections;
    auto& st = x.bandSections;
    auto& out = s.bandSections;
    const auto zero = bothLanes (0.0);
    const double (*const detectors[4])[2] { &st.lowBandDetector, &st.bandDetector[0], &st.bandDetector[1],
                                            &st.bandDetector[2] };

    // Compressor part: the peak envelopes, then the levels in dB and the gain states, then the
    // gains.
    for (int k = 0; k < 4; ++k)
    {
        const auto y = st.sectionDcBlockers[k][0].process (u[k]);
        auto e = loadPair (st.peakEnvelope[k]);
        e = e + maxOf (absolute (bothLanes (c.envelopeInputScale) * y) - e, zero) - bothLanes (c.envelopeRelease) * e;
        storePair (st.peakEnvelope[k], e);
    }

    for (int k = 0; k < 4; ++k)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            // The level in dB, never below 0 (the logarithm is needed only above 0 dB).
            const auto scaled = c.levelScale * st.peakEnvelope[k][ch];
            const auto power = scaled * scaled;
            const auto level = power > 1.0 ? 10.0 * std::log10 (power) : 0.0;

            auto& g = st.gainState[k][ch];
            const auto target = maxOf (level - g, 1.0e-11) > c.overGateDb ? level : 0.0;
            const auto d = target - g;
            g = g + (d > c.gainStateStep ? c.gainAttackRate : c.gainReleaseRate) * d;
        }
    }

    double gain[4][2];

    for (int k = 0; k < 4; ++k)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto g = st.gainState[k][ch];
            gain[k][ch] = g > 0.0 ? 1.0 / (1.0 + c.gainSlope * (std::pow (10.0, 0.05 * g) - 1.0)) : 1.0;
        }
    }

    const auto allPass = bothLanes (saturate (c.allPassCoefficient, 0.0, c.allPassLimit));
    const auto noise = bothLanes (c.feedbackNoiseScale * s.inputStage.noiseValue);
    const auto bassOn = s.tolvarineBass > 0.5;

    for (int k = 0; k < 4; ++k)
    {
        const auto z = st.sectionDcBlockers[k][1].process (loadPair (gain[k]) * u[k] * bothLanes (c.compressorTrim)
                                                           * bothLanes (c.compressorScale));

        // The over level uses both channels' flags of the previous step.
        out.sectionOverLevel[k] = runOnePoleLowPass (c.overSmoother, st.kept.overSmoother[k],
                                                     maxOf (st.overFlag[k][0], st.overFlag[k][1]));

        // Feedback part.
        const auto v = (z + noise) / bothLanes (sectionNormaliser (c, k));
        auto* states = st.allPass[k];
        const auto y1 = runAllPass (allPass, states[0], v);
        const auto y2 = runAllPass (allPass, states[1], y1);
        const auto y3 = runAllPass (allPass, states[2], y2);
        const auto pk = maxOf (maxOf (absolute (bothLanes (c.peakInputScale) * v), absolute (y1)),
                               maxOf (absolute (y2), absolute (y3)));

        const auto excess = pk - bothLanes (c.excessOffset);
        storePair (out.sectionExcess[k], k == 2 ? maxOf (excess, bothLanes (c.section3ExcessFloor)) : excess);

        auto release = loadPair (st.sectionRelease[k]);
        follow (release, pk, bothLanes (c.releaseUpRate), bothLanes (c.releaseDownRate), zero);
        storePair (st.sectionRelease[k], release);

        const auto o = choose (maxOf (excess, bothLanes (c.excessOffset)) > bothLanes (c.overThreshold),
                               bothLanes (c.overHigh), bothLanes (c.overLow));
        storePair (st.overFlag[k], o);

        const auto term = bothLanes (controlTerms[k]);
        const auto t = maxOf (maxOf (term, bothLanes (overCoefficient (c, k, bassOn)) * o)
                                  - bothLanes (c.targetRelease) * term,
                              bothLanes (c.targetFloor));
        auto smoother = loadPair (st.kept.targetSmoother[k]);
        const auto smoothedTarget = runOnePoleLowPass (c.targetSmoother, smoother, t);
        storePair (st.kept.targetSmoother[k], smoother);

        const auto state = loadPair (*detectors[k]);
        const auto aim = choose (maxOf (smoothedTarget - state, bothLanes (1.0e-11)) > bothLanes (c.detectorGap),
                                 smoothedTarget, zero);
        const auto d = aim - state;
        const auto rate =
            choose (d > bothLanes (c.detectorStep), bothLanes (c.detectorRiseRate),
                    choose (bothLanes (c.detectorHoldScale) * smoothedTarget <= bothLanes (c.detectorHoldLevel),
                            bothLanes (c.detectorFallRate), zero));
        storePair (out.detectorIncrement[k], rate * d);
    }
}

// The K-weighted level of the largest driven band of the previous step.
void maxBandLevel (const ModelTunables& p, ModelSignals& s, ModelStates& x) noexcept
{
    const auto& c = p.bandSections;
    auto& st = x.bandSections;
    const auto highPassed = runFixedSection (c.maxBandHighPass, st.kept.maxBandHighPass,
                                             stereoPair (st.storedMaxBand[0], st.storedMaxBand[1]));
    const auto weighted = runFixedCascade (FixedFilterTables::kWeighting48k, st.maxBandKWeighting, highPassed);
    double peak = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        peak = maxOf (peak, std::fabs (weighted[ch] * c.maxBandScale));

    s.bandSections.maxBandLevel = runOnePoleLowPass (c.maxBandSmoother, st.kept.maxBandSmoother, peak);
}
} // namespace

void bandSectionsInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.bandSections;

    resetStageState (st);

    for (auto& section : st.sectionDcBlockers)
        for (auto& blocker : section)
            blocker.init();
}

void bandSectionsStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    const auto& c = p.bandSections;
    auto& st = x.bandSections;
    auto& out = s.bandSections;
    const auto& bandStage = s.bandStage;
    const auto lows = x.inputStage.lowsSmoothed;
    const auto highs = x.hfLimiter.highsSmoothed;
    const auto bassOn = s.tolvarineBass > 0.5;

    const auto tone2 = maxOf (c.band2ToneLowsScale * lows, 1.0);
    const auto tone34 = maxOf (highs, 1.0);

    // The gains of bands 2 to 4 and the largest band for the next step's level. The level of the
    // largest band of the previous step is measured first.
    bandGain (p, s, x, 0, tone2, bandStage.bands[1], out.band2Driven);
    maxBandLevel (p, s, x);
    bandGain (p, s, x, 1, tone34, bandStage.bands[2], out.band3Driven);
    bandGain (p, s, x, 2, tone34, bandStage.bands[3], out.band4Driven);

    for (int ch = 0; ch < 2; ++ch)
        st.storedMaxBand[ch] = maxOf (maxOf (out.band4Driven[ch], out.band3Driven[ch]),
                                      maxOf (out.band2Driven[ch], c.maxBandLowWeight * bandStage.band1Driven[ch]));

    // The detector sections: section 1 on the low band, section 2 on the 220 Hz high-pass of
    // driven band 2, sections 3 and 4 on driven bands 3 and 4.
    const auto lowSectionGain = c.lowSectionGain[bassOn ? 1 : 0] * s.inputStage.lowsShape;
    const auto lowHighPassed =
        runOnePoleHighPass (c.lowSectionHighPass, st.kept.lowSectionHighPass, loadPair (bandStage.lowBand));
    const StereoPair sectionInputs[4] {
        bothLanes (c.lowSectionLevel) * (bothLanes (lowSectionGain) * lowHighPassed),
        runOnePoleHighPass (c.band2SectionHighPass, st.kept.band2SectionHighPass, loadPair (out.band2Driven)),
        loadPair (out.band3Driven),
        loadPair (out.band4Driven),
    };
    const double controlTerms[4] { bandStage.controlTerm, bandControlTerm (p, x, 0), bandControlTerm (p, x, 1),
                                   bandControlTerm (p, x, 2) };
    detectorSections (p, s, x, sectionInputs, controlTerms);

    // Tone factors: over the range of the highs setting w3 = w4 = min (highsSmoothed, 1).
    const auto h = std::sqrt (saturate (highs, 1.0, c.highsLimit)) - 1.0;
    const auto highsClamped = saturate (highs, 0.0, 1.0);
    out.toneFactor[0] = saturate (c.band2WeightLowsScale * lows, 1.0, 1.0);
    out.toneFactor[1] = maxOf (c.band3WeightScale * h, highsClamped);
    out.toneFactor[2] = maxOf (h, highsClamped);

    // Meter followers of the four band gains.
    const auto meterRate = minOf (c.meterRates[0], c.meterRates[1]);

    for (int ch = 0; ch < 2; ++ch)
    {
        follow (st.bandGainSmoothed[0][ch], bandStage.lowBandGain[ch], meterRate, meterRate);

        for (int k = 0; k < 3; ++k)
            follow (st.bandGainSmoothed[k + 1][ch], out.bandGain[k][ch], meterRate, meterRate);
    }
}

void bandSectionsUpdate (const ModelTunables&, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.bandSections;
    const auto& increments = s.bandSections.detectorIncrement;

    for (int ch = 0; ch < 2; ++ch)
    {
        st.lowBandDetector[ch] += increments[0][ch];

        for (int k = 0; k < 3; ++k)
            st.bandDetector[k][ch] += increments[k + 1][ch];
    }
}

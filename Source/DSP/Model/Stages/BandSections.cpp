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
    const auto& shared = p.bandStage;
    const auto& control = x.bandControl;
    return shared.controlScale * (shared.controlWeightA * control.bandControlA[index] + control.bandControlB[index]);
}

// Gain law of band k (2 to 4, index 0 to 2), shared with the low band: detector state plus control
// term, held up by the slow follower, smoothed at 250 Hz; the gain is 1 minus that, never below 0.
// Then the band times its gain and drive term.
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
        const auto level = st.bandDetector[index][ch] + controlTerm;
        follow (st.releaseFollower[index][ch], level, terms.followerRate, terms.followerRate);
        const auto held = maxOf (level, terms.floorFactor * st.releaseFollower[index][ch]);
        const auto smoothed = runOnePoleLowPass (shared.gainSmoother, st.kept.gainSmoother[index][ch], held);
        const auto gain = maxOf (1.0 - smoothed, 0.0);

        s.bandSections.bandGain[index][ch] = gain;
        driven[ch] = band[ch] * gain * drive;
    }
}

// One detector section on its input u (stereo): the side-chain compressor, the all-pass peak
// detector, the release follower, the over flag and the increment of the band's detector state.
// Both channels at once, on pairs; only the logarithm and the power run on each channel alone.
void detectorSection (const ModelTunables& p, ModelSignals& s, ModelStates& x, int section, StereoPair u,
                      double controlTerm, const double (&detector)[2]) noexcept
{
    const auto& c = p.bandSections;
    auto& st = x.bandSections;
    auto& out = s.bandSections;
    const auto noiseValue = s.inputStage.noiseValue;
    const auto normaliser = sectionNormaliser (c, section);
    const auto overCoeff = overCoefficient (c, section, s.tolvarineBass > 0.5);
    const auto allPass = bothLanes (saturate (c.allPassCoefficient, 0.0, c.allPassLimit));
    const auto zero = bothLanes (0.0);

    // Compressor part.
    const auto y = st.sectionDcBlockers[section][0].process (u);
    auto e = loadPair (st.peakEnvelope[section]);
    e = e + maxOf (absolute (bothLanes (c.envelopeInputScale) * y) - e, zero) - bothLanes (c.envelopeRelease) * e;
    storePair (st.peakEnvelope[section], e);

    double gain[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        // The level in dB, never below 0 (the logarithm is needed only above 0 dB).
        const auto scaled = c.levelScale * e[ch];
        const auto power = scaled * scaled;
        const auto level = power > 1.0 ? 10.0 * std::log10 (power) : 0.0;

        auto& g = st.gainState[section][ch];
        const auto target = maxOf (level - g, 1.0e-11) > c.overGateDb ? level : 0.0;
        const auto d = target - g;
        g = g + (d > c.gainStateStep ? c.gainAttackRate : c.gainReleaseRate) * d;

        gain[ch] = g > 0.0 ? 1.0 / (1.0 + c.gainSlope * (std::pow (10.0, 0.05 * g) - 1.0)) : 1.0;
    }

    const auto z = st.sectionDcBlockers[section][1].process (loadPair (gain) * u * bothLanes (c.compressorTrim)
                                                             * bothLanes (c.compressorScale));

    // The over level uses both channels' flags of the previous step.
    out.sectionOverLevel[section] = runOnePoleLowPass (c.overSmoother, st.kept.overSmoother[section],
                                                       maxOf (st.overFlag[section][0], st.overFlag[section][1]));

    // Feedback part.
    const auto v = (z + bothLanes (c.feedbackNoiseScale * noiseValue)) / bothLanes (normaliser);
    auto* states = st.allPass[section];
    const auto y1 = runAllPass (allPass, states[0], v);
    const auto y2 = runAllPass (allPass, states[1], y1);
    const auto y3 = runAllPass (allPass, states[2], y2);
    const auto pk = maxOf (maxOf (absolute (bothLanes (c.peakInputScale) * v), absolute (y1)),
                           maxOf (absolute (y2), absolute (y3)));

    const auto excess = pk - bothLanes (c.excessOffset);
    storePair (out.sectionExcess[section], section == 2 ? maxOf (excess, bothLanes (c.section3ExcessFloor)) : excess);

    auto release = loadPair (st.sectionRelease[section]);
    follow (release, pk, bothLanes (c.releaseUpRate), bothLanes (c.releaseDownRate), zero);
    storePair (st.sectionRelease[section], release);

    const auto o = choose (maxOf (excess, bothLanes (c.excessOffset)) > bothLanes (c.overThreshold),
                           bothLanes (c.overHigh), bothLanes (c.overLow));
    storePair (st.overFlag[section], o);

    const auto term = bothLanes (controlTerm);
    const auto t = maxOf (maxOf (term, bothLanes (overCoeff) * o) - bothLanes (c.targetRelease) * term,
                          bothLanes (c.targetFloor));
    auto smoother = loadPair (st.kept.targetSmoother[section]);
    const auto smoothedTarget = runOnePoleLowPass (c.targetSmoother, smoother, t);
    storePair (st.kept.targetSmoother[section], smoother);

    const auto state = loadPair (detector);
    const auto aim = choose (maxOf (smoothedTarget - state, bothLanes (1.0e-11)) > bothLanes (c.detectorGap),
                             smoothedTarget, zero);
    const auto d = aim - state;
    const auto rate = choose (d > bothLanes (c.detectorStep), bothLanes (c.detectorRiseRate),
                              choose (bothLanes (c.detectorHoldScale) * smoothedTarget <= bothLanes (c.detectorHoldLevel),
                                      bothLanes (c.detectorFallRate), zero));
    storePair (out.detectorIncrement[section], rate * d);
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

    // Band 2's gain.
    bandGain (p, s, x, 0, tone2, bandStage.bands[1], out.band2Driven);

    // Section 1, on the low band; it also measures the largest band of the previous step.
    maxBandLevel (p, s, x);
    {
        const auto gain = c.lowSectionGain[bassOn ? 1 : 0] * s.inputStage.lowsShape;
        const auto highPassed =
            runOnePoleHighPass (c.lowSectionHighPass, st.kept.lowSectionHighPass, loadPair (bandStage.lowBand));
        const auto u = bothLanes (c.lowSectionLevel) * (bothLanes (gain) * highPassed);
        detectorSection (p, s, x, 0, u, bandStage.controlTerm, st.lowBandDetector);
    }

    // Section 2, on the 220 Hz high-pass of driven band 2.
    {
        const auto u =
            runOnePoleHighPass (c.band2SectionHighPass, st.kept.band2SectionHighPass, loadPair (out.band2Driven));
        detectorSection (p, s, x, 1, u, bandControlTerm (p, x, 0), st.bandDetector[0]);
    }

    // Band 3's gain and section 3.
    bandGain (p, s, x, 1, tone34, bandStage.bands[2], out.band3Driven);
    detectorSection (p, s, x, 2, loadPair (out.band3Driven), bandControlTerm (p, x, 1), st.bandDetector[1]);

    // Band 4's gain, the largest band for the next step's level, section 4.
    bandGain (p, s, x, 2, tone34, bandStage.bands[3], out.band4Driven);

    for (int ch = 0; ch < 2; ++ch)
        st.storedMaxBand[ch] = maxOf (maxOf (out.band4Driven[ch], out.band3Driven[ch]),
                                      maxOf (out.band2Driven[ch], c.maxBandLowWeight * bandStage.band1Driven[ch]));

    detectorSection (p, s, x, 3, loadPair (out.band4Driven), bandControlTerm (p, x, 2), st.bandDetector[2]);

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

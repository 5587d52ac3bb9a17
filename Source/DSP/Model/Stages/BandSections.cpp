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
void detectorSection (const ModelTunables& p, ModelSignals& s, ModelStates& x, int section, const double (&u)[2],
                      double controlTerm, const double (&detector)[2]) noexcept
{
    const auto& c = p.bandSections;
    auto& st = x.bandSections;
    auto& out = s.bandSections;
    const auto noiseValue = s.inputStage.noiseValue;
    const auto normaliser = sectionNormaliser (c, section);
    const auto overCoeff = overCoefficient (c, section, s.tolvarineBass > 0.5);
    const auto allPass = saturate (c.allPassCoefficient, 0.0, c.allPassLimit);

    // Compressor part.
    double y[2] { u[0], u[1] };
    st.sectionDcBlockers[section][0].process (y[0], y[1]);

    double z[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& e = st.peakEnvelope[section][ch];
        e = e + maxOf (std::fabs (c.envelopeInputScale * y[ch]) - e, 0.0) - c.envelopeRelease * e;

        // The level in dB, never below 0 (the logarithm is needed only above 0 dB).
        const auto scaled = c.levelScale * e;
        const auto power = scaled * scaled;
        const auto level = power > 1.0 ? 10.0 * std::log10 (power) : 0.0;

        auto& g = st.gainState[section][ch];
        const auto target = maxOf (level - g, 1.0e-11) > c.overGateDb ? level : 0.0;
        const auto d = target - g;
        g = g + (d > c.gainStateStep ? c.gainAttackRate : c.gainReleaseRate) * d;

        const auto gain = g > 0.0 ? 1.0 / (1.0 + c.gainSlope * (std::pow (10.0, 0.05 * g) - 1.0)) : 1.0;
        z[ch] = gain * u[ch] * c.compressorTrim * c.compressorScale;
    }

    st.sectionDcBlockers[section][1].process (z[0], z[1]);

    // The over level uses both channels' flags of the previous step.
    out.sectionOverLevel[section] = runOnePoleLowPass (c.overSmoother, st.kept.overSmoother[section],
                                                       maxOf (st.overFlag[section][0], st.overFlag[section][1]));

    // Feedback part.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto v = (z[ch] + c.feedbackNoiseScale * noiseValue) / normaliser;
        auto* states = st.allPass[section][ch];
        const auto y1 = runAllPass (allPass, states[0], v);
        const auto y2 = runAllPass (allPass, states[1], y1);
        const auto y3 = runAllPass (allPass, states[2], y2);
        const auto pk =
            maxOf (maxOf (std::fabs (c.peakInputScale * v), std::fabs (y1)), maxOf (std::fabs (y2), std::fabs (y3)));

        const auto excess = pk - c.excessOffset;
        out.sectionExcess[section][ch] = section == 2 ? maxOf (excess, c.section3ExcessFloor) : excess;
        follow (st.sectionRelease[section][ch], pk, c.releaseUpRate, c.releaseDownRate, 0.0);

        auto& o = st.overFlag[section][ch];
        o = maxOf (excess, c.excessOffset) > c.overThreshold ? c.overHigh : c.overLow;

        const auto t = maxOf (maxOf (controlTerm, overCoeff * o) - c.targetRelease * controlTerm, c.targetFloor);
        const auto smoothedTarget = runOnePoleLowPass (c.targetSmoother, st.kept.targetSmoother[section][ch], t);

        const auto state = detector[ch];
        const auto aim = maxOf (smoothedTarget - state, 1.0e-11) > c.detectorGap ? smoothedTarget : 0.0;
        const auto d = aim - state;
        const auto rate =
            d > c.detectorStep
                ? c.detectorRiseRate
                : (c.detectorHoldScale * smoothedTarget <= c.detectorHoldLevel ? c.detectorFallRate : 0.0);
        out.detectorIncrement[section][ch] = rate * d;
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

    // Band 2's gain.
    bandGain (p, s, x, 0, tone2, bandStage.bands[1], out.band2Driven);

    // Section 1, on the low band; it also measures the largest band of the previous step.
    maxBandLevel (p, s, x);
    {
        const auto gain = c.lowSectionGain[bassOn ? 1 : 0] * s.inputStage.lowsShape;
        double u[2];

        for (int ch = 0; ch < 2; ++ch)
            u[ch] =
                c.lowSectionLevel
                * (gain
                   * runOnePoleHighPass (c.lowSectionHighPass, st.kept.lowSectionHighPass[ch], bandStage.lowBand[ch]));

        detectorSection (p, s, x, 0, u, bandStage.controlTerm, st.lowBandDetector);
    }

    // Section 2, on the 220 Hz high-pass of driven band 2.
    {
        double u[2];

        for (int ch = 0; ch < 2; ++ch)
            u[ch] = runOnePoleHighPass (c.band2SectionHighPass, st.kept.band2SectionHighPass[ch], out.band2Driven[ch]);

        detectorSection (p, s, x, 1, u, bandControlTerm (p, x, 0), st.bandDetector[0]);
    }

    // Band 3's gain and section 3.
    bandGain (p, s, x, 1, tone34, bandStage.bands[2], out.band3Driven);
    detectorSection (p, s, x, 2, out.band3Driven, bandControlTerm (p, x, 1), st.bandDetector[1]);

    // Band 4's gain, the largest band for the next step's level, section 4.
    bandGain (p, s, x, 2, tone34, bandStage.bands[3], out.band4Driven);

    for (int ch = 0; ch < 2; ++ch)
        st.storedMaxBand[ch] = maxOf (maxOf (out.band4Driven[ch], out.band3Driven[ch]),
                                      maxOf (out.band2Driven[ch], c.maxBandLowWeight * bandStage.band1Driven[ch]));

    detectorSection (p, s, x, 3, out.band4Driven, bandControlTerm (p, x, 2), st.bandDetector[2]);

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

#include "BandGates.h"

#include "../Tolvarine5_V0_23Vun.h"

#include <cmath>

using ModelMath::maxOf;
using ModelMath::saturate;

namespace
{
// The larger of the two channel values, limited to the gate's peak range.
double gatePeak (const BandGatesConstants& c, double left, double right) noexcept
{
    return saturate (maxOf (left, right), c.peakLimits[0], c.peakLimits[1]);
}

// The five Chebyshev sections of one of band 1's high-pass chains, and the trim. The 100 Hz
// high-pass ahead of them is the same in both chains.
StereoPair band1Chain (const BandGatesConstants& c, const FixedSection (&sections)[5],
                       StereoFixedSectionState (&states)[5], StereoPair highPassed) noexcept
{
    return runFixedCascade (sections, states, highPassed) * bothLanes (c.chainTrim);
}

// 2^-35: the scale of the gates' fixed-point hysteresis widths.
constexpr double hysteresisScale = ModelMath::fixedPoint (1u, 35);
} // namespace

void bandGatesInit (const ModelTunables& p, ModelSignals&, ModelStates& x, ModelOutputs& y) noexcept
{
    const auto& c = p.bandGates;
    auto& kept = x.bandGates.kept;

    resetStageState (x.bandGates);
    y.syncLevel = 0.0;

    // Both low-passes go on from their last input and an output of 0, so that the levels of the
    // programme before do not come back in the next step.
    kept.slowLevel = onePoleLowPassState (c.slowLevel, kept.slowLevelInput, x.bandGates.gateSlowLevel);
    kept.syncSmoother = onePoleLowPassState (c.syncSmoother, kept.syncSmootherInput, y.syncLevel);
}

void bandGatesStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    const auto& c = p.bandGates;
    auto& st = x.bandGates;
    auto& kept = st.kept;
    auto& out = s.bandGates;
    const auto& bands = s.bandStage.bands;
    const auto o = 1.0e-9 * s.inputStage.noiseValue;
    const auto gatedToZero = s.gateToZero > 0.5;
    const auto bassOn = s.tolvarineBass > 0.5;

    // Band 1 through its two high-pass chains: h1 for the gates, h2 for the sync level. Both
    // chains begin with the same 100 Hz high-pass on the same input, so it runs once for both.
    const auto highPassed =
        runFixedSection (c.band1HighPass, kept.band1HighPass, stereoPair (bands[0][0], bands[0][1]));
    const auto h1 = band1Chain (c, c.gateChain, kept.gateChain, highPassed);
    const auto h2 = band1Chain (c, c.syncChain, kept.syncChain, highPassed);

    // Gate envelopes, normalised to the freeze threshold.
    const auto normalise = c.gateGain / (c.freezeThresholdScale * s.freezeGate);
    const double peaks[4] {
        gatePeak (c, std::fabs (c.band1PeakScale * h1[0] + o), std::fabs (c.band1PeakScale * h1[1] + o)),
        gatePeak (c, std::fabs (bands[1][0] + o), std::fabs (bands[1][1] + o)),
        gatePeak (c, std::fabs (s.bandStage.band3Weighted[0]), std::fabs (s.bandStage.band3Weighted[1])),
        gatePeak (c, std::fabs (c.band4PeakScale * bands[3][0] + o), std::fabs (c.band4PeakScale * bands[3][1] + o)),
    };

    auto& envelope = out.gateEnvelope;

    for (int k = 0; k < 4; ++k)
        envelope[k] = runOnePoleLowPass (c.gateEnvelope, kept.gateEnvelope[k], peaks[k] * normalise);

    // Reference level: the loudest band, fast and slow; the slow level holds without programme.
    const auto band1Reference =
        gatedToZero ? envelope[0] : c.band1ReferenceWeight * envelope[0] * (bassOn ? c.band1ReferenceBassWeight : 1.0);
    const auto loudest = maxOf (maxOf (envelope[3], envelope[2]), maxOf (envelope[1], band1Reference));
    const auto fast = runOnePoleLowPass (c.fastLevel, kept.fastLevel, loudest);

    out.freezeFloorFlag = s.leveller.freezeEnvelope > c.freezeFloor ? 1.0 : 0.0;
    const auto floorOpen = out.freezeFloorFlag != 0.0;

    const auto slowInput = floorOpen ? loudest : st.gateSlowLevel;
    st.gateSlowLevel = runOnePoleLowPass (c.slowLevel, kept.slowLevel, slowInput);
    kept.slowLevelInput = slowInput;

    const auto densityCube = s.inputStage.densityTerm * s.inputStage.densityTerm * s.inputStage.densityTerm;
    const auto densityFactor = saturate (1.0 - densityCube, c.densityFactorLimits[0], c.densityFactorLimits[1]);
    out.gateReference = maxOf (c.slowLevelGain * st.gateSlowLevel * densityFactor, fast) * c.referenceLevel + o;

    // The gates. The comparators run even while the floor flag is 0, so that they are current
    // when programme returns.
    const double compared[4] {
        gatedToZero ? envelope[0] : envelope[0] * (bassOn ? c.band1GateBassWeight : 1.0),
        envelope[1],
        envelope[2],
        envelope[3],
    };

    for (int k = 0; k < 4; ++k)
    {
        const auto width = static_cast<double> (c.gateHysteresis[k]) * hysteresisScale; // exact
        const auto threshold = maxOf (c.gateFloor, c.gateWeights[k] * out.gateReference);
        const auto wasOpen = st.gateComparator[k] != 0;
        st.gateComparator[k] = ModelMath::hysteresisCompare (compared[k], wasOpen, width, threshold) ? 1 : 0;

        out.bandGateFlag[k] = floorOpen && st.gateComparator[k] != 0 ? 1.0 : 0.0;
        out.gateSmoothed[k] =
            runOnePoleLowPass (c.flagSmoother, kept.flagSmoother[k],
                               (out.bandGateFlag[k] > 0.5 ? 1.0 : 0.0) + c.flagNoiseScale * s.inputStage.noiseValue);
    }

    // Sync level: how far the other bands lie below the loudest, while there is programme.
    out.bandPeak[0] = maxOf (std::fabs (h2[0]), std::fabs (h2[1]));

    for (int k = 1; k < 4; ++k)
        out.bandPeak[k] = maxOf (std::fabs (bands[k][0]), std::fabs (bands[k][1]));

    double syncEnvelope[4];

    for (int k = 0; k < 4; ++k)
        syncEnvelope[k] = runOnePoleLowPass (c.syncSmoother, kept.syncEnvelope[k],
                                             maxOf (std::fabs (out.bandPeak[k] + o), c.syncEnvelopeFloor));

    const auto largest = maxOf (maxOf (syncEnvelope[3], syncEnvelope[2]), maxOf (syncEnvelope[1], syncEnvelope[0]));
    auto spread = y.syncLevel;

    if (out.freezeFloorFlag > 0.5)
    {
        spread = 0.0;

        for (int k = 0; k < 4; ++k)
            spread += (1.0 / syncEnvelope[k]) * largest * c.syncWeight;

        spread = saturate (spread, c.syncLimits[0], c.syncLimits[1]);
    }

    y.syncLevel = runOnePoleLowPass (c.syncSmoother, kept.syncSmoother, spread);
    kept.syncSmootherInput = spread;
}

void bandGatesUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
    // Every state of this stage is advanced in its step: the later stages read this step's values.
}

#include "WidebandCompressor.h"

#include "../Primitives/ModelMath.h"
#include "../Tolvarine5_V0_23Vun.h"

#include <algorithm>
#include <cmath>

void widebandCompressorInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.widebandCompressor;

    resetStageState (st);
    st.inputDcBlocker.init();
    st.outputDcBlocker.init();
}

void widebandCompressorStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept
{
    const auto& c = p.widebandCompressor;
    auto& st = x.widebandCompressor;
    auto& kept = st.kept;
    auto& out = s.widebandCompressor;
    const auto& leveller = s.leveller;

    // dualMonoMode travels in levellerGainDb until the meters are written.
    const auto dualMono = y.levellerGainDb > 0.5;

    const auto ceilingFactor = s.musicMode > 0.5 ? c.ceilingFactorMusic : c.ceilingFactorSpeech;
    ModelMath::follow (st.ceilingFollower, c.ceilingTrim * ceilingFactor, c.ceilingRate, c.ceilingRate);
    const auto ceilingGain = 1.0 / st.ceilingFollower;

    double in[2];

    for (int ch = 0; ch < 2; ++ch)
        in[ch] = dualMono ? c.dualMonoInputGain * (c.dualMonoTrim * leveller.levellerCore[ch])
                          : c.inputGain * (leveller.levellerOut[ch] * (1.0 / leveller.levellerDivisor) * ceilingGain);

    // Level detection, per channel.
    const auto detected = runFixedSection (c.detectorHighPass, kept.detectorHighPass,
                                           st.inputDcBlocker.process (stereoPair (in[0], in[1])));

    double level[2], gatedLevel[2], overA[2], overBa[2], overBb[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto a = std::abs (c.detectorGain * detected[ch]);
        level[ch] = ModelMath::powerDbAboveZero (a);

        // Only a level well above the envelope reaches the envelope smoothers.
        const auto over = std::max (level[ch] - st.widebandEnvelope[ch], 1.0e-11) > c.overGateDb
                              ? level[ch]
                              : c.gatedFactor * level[ch];
        overA[ch] = runOnePoleLowPass (c.overSmoother, kept.overSmoother[ch], over);
        overBa[ch] = runOnePoleLowPass (c.envelopeSmootherA, kept.envelopeSmootherA[ch], overA[ch]);
        overBb[ch] = runOnePoleLowPass (c.envelopeSmootherB, kept.envelopeSmootherB[ch], overA[ch]);

        // The slow level only sees the detector while the held envelope is near the reduction.
        // (Near the reduction the level is that of a itself, already in hand.)
        const auto near = std::max (st.heldEnvelope[ch] - st.widebandReduction, 1.0e-11) <= c.heldGateDb;
        gatedLevel[ch] = near ? level[ch] : ModelMath::powerDbAboveZero (c.gatedFactor * a);
    }

    // Gain-reduction level, shared by both channels.
    const auto loudest = std::max (gatedLevel[1], gatedLevel[0]);
    const auto target = std::max (loudest - st.widebandReduction, 1.0e-11) > c.reductionGateDb
                            ? loudest
                            : c.reductionGatedFactor * loudest;
    const auto active = std::max (c.activityScale * level[0], c.activityScale * level[1]) > 1.0;
    const auto upRate = ModelMath::saturate (c.reductionUpRate, 0.0, 1.0);
    const auto downRate =
        ModelMath::saturate (active ? c.reductionDownRate : c.reductionDownRate * c.reductionDownRate, 0.0, 1.0);
    ModelMath::follow (st.widebandReduction, target, upRate, downRate);

    // Gain, per channel, then DC blocking.
    double compressed[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        out.widebandEnvelope[ch] = std::max (std::max (overBa[ch], c.envelopeShare * overA[ch]), overBb[ch]);

        const auto db = std::max (std::max (st.widebandReduction, out.widebandEnvelope[ch]), 0.0);
        const auto power = st.gainPower (0.05 * db, ModelMath::powerOfTen);
        out.widebandGainTerm[ch] = std::max (power - 1.0, c.gainTermFloor);
        compressed[ch] = in[ch] * (1.0 / (1.0 + out.widebandGainTerm[ch])) * c.makeUp;
    }

    st.outputDcBlocker.process (compressed[0], compressed[1]);
    out.widebandCompressorOut[0] = compressed[0];
    out.widebandCompressorOut[1] = compressed[1];
}

void widebandCompressorUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs&) noexcept
{
    const auto& c = p.widebandCompressor;
    auto& st = x.widebandCompressor;

    // The held envelope takes the envelope this step started from, so that the gate compares with
    // the envelope of two steps earlier.
    for (int ch = 0; ch < 2; ++ch)
    {
        st.heldEnvelope[ch] = c.heldEnvelopeTrim * st.widebandEnvelope[ch];
        st.widebandEnvelope[ch] = s.widebandCompressor.widebandEnvelope[ch];
    }
}

#include "Tolvarine5_V0_23Vun.h"

#include <cstring>

Tolvarine4_KW3q::Tolvarine4_KW3q() noexcept
    : tunables (Tolvarine5_V0_23Vun_P)
{
    clearRecords();
}

void Tolvarine4_KW3q::clearRecords() noexcept
{
    std::memset (&outputs, 0, sizeof (outputs));
    std::memset (&signals, 0, sizeof (signals));
    std::memset (&states, 0, sizeof (states));
    std::memset (&runTime, 0, sizeof (runTime));
}

void Tolvarine4_KW3q::initialize() noexcept
{
    auto& p = tunables;
    auto& s = signals;
    auto& x = states;
    auto& y = outputs;

    // The host audio-device block of the original design is not built: it could never open its
    // library here, so errorStatus stays null and stopRequested false.

    x.random.start (p.randomSeed);

    inputStageInit (p, s, x, y);
    bandStageInit (p, s, x, y);
    codecStageInit (p, s, x, y);
    hfLimiterInit (p, s, x, y);
    levellerInit (p, s, x, y);
    bandGatesInit (p, s, x, y);
    bandSectionsInit (p, s, x, y);
    widebandCompressorInit (p, s, x, y);
    lfClipperInit (p, s, x, y);
    outputLimiterInit (p, s, x, y);
    bandControlInit (p, s, x, y);
    outputStageInit (p, s, x, y);
}

void Tolvarine4_KW3q::step() noexcept
{
    const auto& p = tunables;
    auto& s = signals;
    auto& x = states;
    auto& y = outputs;

    // Block-signal copies of the tunables. dualMonoMode and monoBass travel in the two meter
    // outputs until the stages that own those outputs write them.
    const auto g = p.modelGain;
    s.modelGain = g;
    s.gateToZero = p.gateToZero * g;
    s.drive = p.drive * g;
    s.density = p.density * g;
    s.detail = p.detail * g;
    s.lows = p.lows * g;
    s.highs = p.highs * g;
    s.freezeGate = p.freezeGate * g;
    s.outputGain = p.outputGain * g;
    s.lufsTarget = p.lufsTarget * g;
    s.truePeak = p.truePeak * g;
    s.tolvarineBass = p.tolvarineBass * g;
    s.lufsDrive = p.lufsDrive * g;
    y.levellerGainDb = p.dualMonoMode * g;
    s.musicMode = p.musicMode * g;
    s.codec = p.codec * g;
    y.limiterGainDb = p.monoBass * g;

    // The stages in signal order. The band gates and the band sections do not depend on each
    // other, so running the gates first gives what interleaving them with the sections gives.
    levellerFeedbackStep (p, s, x, y);
    inputStageStep (p, s, x, y);
    bandStageStep (p, s, x, y);
    codecStageStep (p, s, x, y);
    hfLimiterStep (p, s, x, y);
    levellerStep (p, s, x, y);
    bandGatesStep (p, s, x, y);
    bandSectionsStep (p, s, x, y);
    widebandCompressorStep (p, s, x, y);
    lfClipperStep (p, s, x, y);
    outputLimiterStep (p, s, x, y);
    bandControlStep (p, s, x, y);
    outputStageStep (p, s, x, y);

    // End-of-step updates: the states for the next step, in the same order.
    inputStageUpdate (p, s, x, y);
    bandStageUpdate (p, s, x, y);
    codecStageUpdate (p, s, x, y);
    hfLimiterUpdate (p, s, x, y);
    levellerUpdate (p, s, x, y);
    bandGatesUpdate (p, s, x, y);
    bandSectionsUpdate (p, s, x, y);
    widebandCompressorUpdate (p, s, x, y);
    lfClipperUpdate (p, s, x, y);
    outputLimiterUpdate (p, s, x, y);
    bandControlUpdate (p, s, x, y);
    outputStageUpdate (p, s, x, y);

    runTime.slowTaskCounter = static_cast<std::uint16_t> (runTime.slowTaskCounter >= 1023 ? 0 : runTime.slowTaskCounter + 1);
}

void Tolvarine4_KW3q::terminate() noexcept
{
    // Nothing to release: the model holds no device and no resources outside its records.
}

void Tolvarine4_KW3q::restart() noexcept
{
    clearRecords();
    initialize();
}

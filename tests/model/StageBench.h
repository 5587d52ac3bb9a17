#pragma once

// Runs single stages of the signal model on records of their own, so that a test can feed a stage
// exactly the signal it wants instead of what the stages before it would make of it.

#include "Tolvarine5_V0_23Vun.h"

#include <memory>

struct StageBench
{
    ModelTunables p = Tolvarine5_V0_23Vun_P;
    std::unique_ptr<ModelSignals> signals = std::make_unique<ModelSignals>();
    std::unique_ptr<ModelStates> states = std::make_unique<ModelStates>();
    ModelOutputs outputs {};

    ModelSignals& s = *signals;
    ModelStates& x = *states;
    ModelOutputs& y = outputs;

    StageBench()
    {
        x.random.start (p.randomSeed);
        copyTunables();
    }

    // The block-signal copies of the tunables, as a model step makes them (dual-mono mode parked in
    // levellerGainDb).
    void copyTunables() noexcept
    {
        s.modelGain = p.modelGain;
        s.freezeGate = p.freezeGate;
        s.outputGain = p.outputGain;
        s.lufsTarget = p.lufsTarget;
        s.truePeak = p.truePeak;
        s.lufsDrive = p.lufsDrive;
        s.musicMode = p.musicMode;
        s.codec = p.codec;
        y.levellerGainDb = p.dualMonoMode;
        s.inputStage.noiseValue = 0.1 * x.random.value;
    }
};

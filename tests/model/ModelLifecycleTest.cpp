#include "Tolvarine5_V0_23Vun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>

namespace
{
// A deterministic stereo programme: two tones and a little noise.
void run (Tolvarine4_KW3q& model, int steps, std::uint32_t& seed)
{
    auto& in = model.getInputs();

    for (int n = 0; n < steps; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto noise = static_cast<double> (seed >> 8) / 16777216.0 - 0.5;
        in.inLeft = 0.4 * std::sin (0.013 * n) + 0.05 * noise;
        in.inRight = 0.3 * std::sin (0.21 * n + 1.0) - 0.05 * noise;
        model.step();
    }
}

template <typename T>
bool sameBytes (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

// Every stage record of the work states.
constexpr auto stageStates = std::make_tuple (
    &ModelStates::inputStage, &ModelStates::bandStage, &ModelStates::codecStage, &ModelStates::hfLimiter,
    &ModelStates::leveller, &ModelStates::bandGates, &ModelStates::bandSections, &ModelStates::widebandCompressor,
    &ModelStates::lfClipper, &ModelStates::outputLimiter, &ModelStates::bandControl, &ModelStates::outputStage);

// Compares two stage records byte for byte, leaving out their `kept` sub-records.
template <typename State>
bool sameBytesButKept (const State& a, const State& b)
{
    const auto* bytesA = reinterpret_cast<const unsigned char*> (&a);
    const auto* bytesB = reinterpret_cast<const unsigned char*> (&b);
    const auto keptStart = static_cast<size_t> (reinterpret_cast<const unsigned char*> (&a.kept) - bytesA);
    const auto keptEnd = keptStart + sizeof (a.kept);

    return std::memcmp (bytesA, bytesB, keptStart) == 0
           && std::memcmp (bytesA + keptEnd, bytesB + keptEnd, sizeof (State) - keptEnd) == 0;
}

template <typename Check>
void forEachStage (Check&& check)
{
    std::apply ([&] (auto... member) { (check (member), ...); }, stageStates);
}
} // namespace

// A second initialize restarts the random source and every stage state but those the stage keeps
// (its fixed filter sections), which carry on; outputs and the slow-task counter stay as they are.
// The band gates' slow level and sync level are the exception: they restart from 0 while their
// low-passes keep their last input, and the direct-form states of those two follow from that input
// and the output of 0.
TEST (ModelLifecycle, SecondInitializeRestartsAllButTheKeptStates)
{
    auto fresh = std::make_unique<Tolvarine4_KW3q>();
    fresh->initialize();

    auto used = std::make_unique<Tolvarine4_KW3q>();
    used->initialize();
    std::uint32_t seed = 1;
    run (*used, 20000, seed);

    // Byte copies, padding included.
    auto before = std::make_unique<ModelStates>();
    auto outputsBefore = std::make_unique<ModelOutputs>();
    std::memcpy (before.get(), &used->getStates(), sizeof (ModelStates));
    std::memcpy (outputsBefore.get(), &used->getOutputs(), sizeof (ModelOutputs));
    used->initialize();

    const auto& gateConstants = used->getParameters().bandGates;
    auto& gatesBefore = before->bandGates.kept;
    gatesBefore.slowLevel = onePoleLowPassState (gateConstants.slowLevel, gatesBefore.slowLevelInput, 0.0);
    gatesBefore.syncSmoother = onePoleLowPassState (gateConstants.syncSmoother, gatesBefore.syncSmootherInput, 0.0);
    EXPECT_NE (gatesBefore.slowLevelInput, 0.0);
    EXPECT_NE (gatesBefore.syncSmootherInput, 0.0);

    const auto& restarted = used->getStates();
    const auto& reference = fresh->getStates();

    EXPECT_EQ (restarted.random.seed, 470211272u);
    EXPECT_EQ (restarted.random.value, -0.5620816273438193);

    forEachStage (
        [&] (auto member)
        {
            EXPECT_TRUE (sameBytes ((restarted.*member).kept, ((*before).*member).kept)) << "a kept state was reset";
            EXPECT_TRUE (sameBytesButKept (restarted.*member, reference.*member)) << "a state was not restarted";
        });

    // The one output initialize writes: the band gates start with a sync level of 0.
    outputsBefore->syncLevel = 0.0;
    EXPECT_TRUE (sameBytes (used->getOutputs(), *outputsBefore));
    EXPECT_EQ (used->getRTM().slowTaskCounter, 20000 % 1024);
}

TEST (ModelLifecycle, TwoModelsAreBitIdenticalOnTheSameInput)
{
    auto a = std::make_unique<Tolvarine4_KW3q>();
    auto b = std::make_unique<Tolvarine4_KW3q>();
    a->initialize();
    b->initialize();

    std::uint32_t seedA = 7, seedB = 7;

    for (int block = 0; block < 100; ++block)
    {
        run (*a, 480, seedA);
        run (*b, 480, seedB);
        ASSERT_TRUE (sameBytes (a->getOutputs(), b->getOutputs())) << block;
    }

    EXPECT_TRUE (sameBytes (a->getStates(), b->getStates()));
}

TEST (ModelLifecycle, TunablesBelongToTheirModel)
{
    auto a = std::make_unique<Tolvarine4_KW3q>();
    auto b = std::make_unique<Tolvarine4_KW3q>();

    // The table values of the user tunables.
    const auto& table = b->getParameters();
    EXPECT_EQ (table.modelGain, 1.0);
    EXPECT_EQ (table.gateToZero, 1.0);
    EXPECT_EQ (table.drive, 15.0);
    EXPECT_EQ (table.density, 0.4);
    EXPECT_EQ (table.detail, 0.3);
    EXPECT_EQ (table.lows, 1.0);
    EXPECT_EQ (table.highs, 1.0);
    EXPECT_EQ (table.freezeGate, 0.03162);
    EXPECT_EQ (table.outputGain, 1.0);
    EXPECT_EQ (table.lufsTarget, 0.316228);
    EXPECT_EQ (table.truePeak, 0.891251);
    EXPECT_EQ (table.tolvarineBass, 0.0);
    EXPECT_EQ (table.lufsDrive, 0.8);
    EXPECT_EQ (table.dualMonoMode, 0.0);
    EXPECT_EQ (table.musicMode, 1.0);
    EXPECT_EQ (table.codec, 0.0);
    EXPECT_EQ (table.monoBass, 1.0);

    a->getParameters().drive = 3.0;
    a->getParameters().codec = 2.0;
    EXPECT_EQ (b->getParameters().drive, 15.0);
    EXPECT_EQ (b->getParameters().codec, 0.0);
    EXPECT_EQ (Tolvarine5_V0_23Vun_P.drive, 15.0);

    // A step copies each user tunable, times modelGain, into its block signal.
    a->initialize();
    a->step();
    EXPECT_EQ (a->getInputs().drive, 3.0);
    EXPECT_EQ (a->getInputs().codec, 2.0);
}

// restart() is the engine's way back from a model that ran off the rails: the state of a freshly
// constructed and initialised model, with the tunables as they are now.
TEST (ModelLifecycle, RestartEqualsAFreshModelWithTheSameTunables)
{
    auto used = std::make_unique<Tolvarine4_KW3q>();
    used->getParameters().drive = 40.0;
    used->getParameters().musicMode = 0.0;
    used->initialize();
    std::uint32_t seed = 3;
    run (*used, 5000, seed);
    used->restart();

    auto fresh = std::make_unique<Tolvarine4_KW3q>();
    fresh->getParameters().drive = 40.0;
    fresh->getParameters().musicMode = 0.0;
    fresh->initialize();

    EXPECT_TRUE (sameBytes (used->getStates(), fresh->getStates()));
    EXPECT_TRUE (sameBytes (used->getOutputs(), fresh->getOutputs()));
    EXPECT_TRUE (sameBytes (used->getInputs(), fresh->getInputs()));
    EXPECT_TRUE (sameBytes (used->getRTM(), fresh->getRTM()));
    EXPECT_EQ (used->getParameters().drive, 40.0);
    EXPECT_EQ (used->getParameters().musicMode, 0.0);
}

TEST (ModelLifecycle, RunTimeRecord)
{
    auto model = std::make_unique<Tolvarine4_KW3q>();
    model->initialize();

    // No audio-device block: nothing to report.
    EXPECT_EQ (model->getRTM().errorStatus, nullptr);
    EXPECT_FALSE (model->getRTM().stopRequested);

    // The slow-task counter reads 0 before the first step and before every 1025th.
    EXPECT_EQ (model->getRTM().slowTaskCounter, 0);
    for (int n = 0; n < 1024; ++n)
    {
        model->step();
        ASSERT_EQ (model->getRTM().slowTaskCounter, (n + 1) % 1024);
    }
    EXPECT_EQ (model->getRTM().slowTaskCounter, 0);

    model->terminate();
}

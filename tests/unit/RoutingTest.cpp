/*
 * Tests how the audio processor hands its parameters to its TolvarineProcessor engine. Each
 * setting on the engine keeps a write counter, and the tests compare snapshots of those counters
 * to learn which settings a step wrote. The tests cover writes at construction, at prepareToPlay
 * and on each block, including a preset change that forces a full resend once. They also check
 * that dB parameters arrive as linear gains, that codec values are clamped, that NaN from a host
 * is kept out, and that a state restore followed by automation putting the old values back leaves
 * the output unchanged.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace
{
using Setting = TolvarineProcessor::Setting;

// Takes a snapshot of every setting's write counter. The difference between two snapshots gives
// the number of writes made in between, which is how each test counts setter calls.
std::array<uint32_t, TolvarineProcessor::numSettings> writeCounts (DirevezuzU2vAudioProcessor& processor)
{
    std::array<uint32_t, TolvarineProcessor::numSettings> counts {};

    for (int s = 0; s < TolvarineProcessor::numSettings; ++s)
        counts[static_cast<size_t> (s)] = processor.getTolvarineProcessor().getSettingWrites (static_cast<Setting> (s));

    return counts;
}

// Processes one 256-sample stereo noise block in a single call, so each step accounts for exactly
// one block's worth of writes.
void runBlock (DirevezuzU2vAudioProcessor& processor)
{
    auto audio = testing_support::makeNoise (2, 256);
    testing_support::processInBlocks (processor, audio, { 256 });
}

// These are the settings the tests expect to be written on every block, whether or not they
// changed. Any setting not listed is expected to be written only when its parameter changed, or
// after a preset change.
const std::set<int> everyBlock { Setting::density, Setting::detail, Setting::tolvarineBass, Setting::gateToZero,
                                 Setting::dualMonoMode, Setting::musicMode, Setting::codec, Setting::monoBass };

// Holds every index from 0 to numSettings - 1; this is the expected set for the block that follows
// a preset change.
std::set<int> allSettings()
{
    std::set<int> all;
    for (int s = 0; s < TolvarineProcessor::numSettings; ++s)
        all.insert (s);
    return all;
}

// Converts dB to the linear gain the engine is expected to hold. For example, -6 dB gives
// 10^(-0.3) ≈ 0.501, and 10 dB gives ≈ 3.162.
double decibelsToGain (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}
} // namespace

TEST (Routing, ConstructionSendsFourteenSettingsAndPrepareSendsAllSixteen)
{
    DirevezuzU2vAudioProcessor processor;
    const auto constructed = writeCounts (processor);

    for (int s = 0; s < TolvarineProcessor::numSettings; ++s)
        EXPECT_EQ (constructed[static_cast<size_t> (s)], s < 14 ? 1u : 0u) << "setting " << s;

    processor.prepareToPlay (48000.0, 512);
    const auto prepared = writeCounts (processor);

    for (int s = 0; s < TolvarineProcessor::numSettings; ++s)
        EXPECT_EQ (prepared[static_cast<size_t> (s)] - constructed[static_cast<size_t> (s)], 1u) << "setting " << s;
}

TEST (Routing, WhichSettersEachBlockCalls)
{
    auto processor = testing_support::makePreparedProcessor();

    struct Step
    {
        const char* what;
        std::function<void (DirevezuzU2vAudioProcessor&)> before;
        std::set<int> expected;
    };

    // Takes the base set by value, so each step gets its own copy with the extra settings added.
    const auto plus = [] (std::set<int> a, std::initializer_list<int> more) {
        a.insert (more);
        return a;
    };

    // The steps run in order on one processor, and each builds on the state the previous one left.
    // The Tolvarine Bass step expects nothing extra because that setting is already in everyBlock.
    // The step after the preset change shows that the full resend happens for one block only.
    const Step steps[] = {
        { "first block, nothing changed", [] (auto&) {}, everyBlock },
        { "steady block", [] (auto&) {}, everyBlock },
        { "Drive and Master Out changed",
          [] (auto& p) {
              testing_support::setParameter (p, "Drive", 10.0f);
              testing_support::setParameter (p, "Master Out", -6.0f);
          },
          plus (everyBlock, { Setting::drive, Setting::outputGain }) },
        { "each dB row changed once",
          [] (auto& p) {
              testing_support::setParameter (p, "Freeze Gate Threshold", -40.0f);
              testing_support::setParameter (p, "Lows", 2.0f);
              testing_support::setParameter (p, "Highs", -2.0f);
              testing_support::setParameter (p, "LUFS Target", -23.0f);
              testing_support::setParameter (p, "LUFS Drive", 1.0f);
              testing_support::setParameter (p, "True Peak dBFS", -2.0f);
          },
          plus (everyBlock, { Setting::freezeGate, Setting::lows, Setting::highs, Setting::lufsTarget,
                              Setting::lufsDrive, Setting::truePeak }) },
        { "a switch changed is sent like every block", [] (auto& p) { testing_support::setParameter (p, "Tolvarine Bass", 1.0f); }, everyBlock },
        { "after a preset change", [] (auto& p) { p.currentPresetChanged ("anything"); }, allSettings() },
        { "the block after compares again", [] (auto&) {}, everyBlock },
    };

    for (const auto& step : steps)
    {
        // The snapshot is taken after the parameter changes, so writes caused by setParameter
        // itself are not counted; only the block's writes are.
        step.before (*processor);
        const auto before = writeCounts (*processor);
        runBlock (*processor);
        const auto after = writeCounts (*processor);

        for (int s = 0; s < TolvarineProcessor::numSettings; ++s)
        {
            const auto calls = after[static_cast<size_t> (s)] - before[static_cast<size_t> (s)];
            // The check requires exactly one write for an expected setting. A setting written
            // twice in one block fails just as a missing write does.
            EXPECT_EQ (calls, step.expected.count (s) ? 1u : 0u) << step.what << ", setting " << s;
        }
    }

    auto& engine = processor->getTolvarineProcessor();
    // These are the values left by the earlier steps. Drive uses a looser tolerance because its
    // gain (≈3.162) is larger.
    EXPECT_NEAR (engine.getSetting (Setting::drive), decibelsToGain (10.0), 1e-5);
    EXPECT_NEAR (engine.getSetting (Setting::outputGain), decibelsToGain (-6.0), 1e-6);
    EXPECT_NEAR (engine.getSetting (Setting::lufsTarget), decibelsToGain (-23.0), 1e-6);
    EXPECT_EQ (engine.getSetting (Setting::tolvarineBass), 1.0);
}

TEST (Routing, DefaultValuesReachTheEngineConverted)
{
    auto processor = testing_support::makePreparedProcessor();
    auto& engine = processor->getTolvarineProcessor();

    struct Expected
    {
        Setting setting;
        double value;
    };

    const Expected expected[] = {
        { Setting::drive, decibelsToGain (25.0) },      { Setting::freezeGate, decibelsToGain (-55.0) },
        { Setting::density, 0.5 },                      { Setting::detail, 0.33 },
        { Setting::lows, 1.0 },                         { Setting::highs, 1.0 },
        { Setting::tolvarineBass, 0.0 },                { Setting::gateToZero, 1.0 },
        { Setting::lufsTarget, decibelsToGain (-16.0) }, { Setting::lufsDrive, 1.0 },
        { Setting::dualMonoMode, 0.0 },                 { Setting::musicMode, 0.0 },
        { Setting::truePeak, decibelsToGain (-1.0) },   { Setting::outputGain, 1.0 },
        { Setting::codec, 0.0 },                        { Setting::monoBass, 0.0 },
    };

    for (const auto& e : expected)
        EXPECT_NEAR (engine.getSetting (e.setting), e.value, 1e-6 * std::max (1.0, e.value)) << "setting " << e.setting;
}

TEST (Routing, CodecAndMonoBassAccessors)
{
    DirevezuzU2vAudioProcessor processor;

    for (int codec = 0; codec <= 3; ++codec)
    {
        processor.setCodec (codec);
        EXPECT_EQ (processor.getCodec(), codec);
        // The CODEC parameter's normalised value is codec / 3. For example, codec 2 gives ≈0.667.
        EXPECT_FLOAT_EQ (processor.apvts.getParameter ("CODEC")->getValue(), static_cast<float> (codec) / 3.0f);
    }

    // An out-of-range codec is clamped to the top value, 3.
    processor.setCodec (9);
    EXPECT_EQ (processor.getCodec(), 3);

    processor.setMonoBass (true);
    EXPECT_TRUE (processor.getMonoBass());
    processor.setMonoBass (false);
    EXPECT_FALSE (processor.getMonoBass());
}

TEST (Routing, ANonFiniteValueFromTheHostNeverReachesTheEngine)
{
    auto processor = testing_support::makePreparedProcessor();

    // A host that automates with NaN puts NaN into the parameter itself.
    processor->apvts.getParameter ("Drive")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // The normalised values of a continuous parameter and a choice-like parameter are both
    // poisoned before a single block runs.
    processor->apvts.getParameter ("CODEC")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    runBlock (*processor);

    auto& engine = processor->getTolvarineProcessor();
    for (int s = 0; s < TolvarineProcessor::numSettings; ++s)
        EXPECT_TRUE (std::isfinite (engine.getSetting (static_cast<Setting> (s)))) << "setting " << s;

    // Even from a NaN parameter, the codec read back must stay within 0 to 3.
    EXPECT_GE (processor->getCodec(), 0);
    EXPECT_LE (processor->getCodec(), 3);
}

// A host restores a state, then its automation puts back the values the parameters held before
// (a lane in read mode does). The engine must run with what the parameters say, not with the
// restored values, although no parameter differs from what the previous block read.
TEST (Routing, ValuesPutBackAfterAStateRestoreReachTheEngine)
{
    // Each run builds its own prepared processor. With restoreMidway set, the saved state is
    // restored at sample 24000, which is halfway through the 100 blocks of 480, and the lane
    // values are put back at once, before the next block.
    const auto run = [] (bool restoreMidway)
    {
        auto processor = testing_support::makePreparedProcessor();
        // Both runs use the same seed, so they process identical input noise.
        auto audio = testing_support::makeNoise (2, 48000, 0.5f, 17);

        // The state to restore: a hot ceiling and no output attenuation.
        testing_support::setParameter (*processor, "True Peak dBFS", 0.0f);
        testing_support::setParameter (*processor, "Master Out", 0.0f);
        testing_support::setParameter (*processor, "Drive", 35.0f);
        juce::MemoryBlock state;
        // The saved state holds a ceiling of 0 dBFS, 0 dB output and a drive of 35 dB.
        processor->getStateInformation (state);

        // What the host's lanes hold: a lower ceiling, the output 20 dB down, less drive.
        testing_support::setParameter (*processor, "True Peak dBFS", -3.0f);
        testing_support::setParameter (*processor, "Master Out", -20.0f);
        testing_support::setParameter (*processor, "Drive", 5.0f);

        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += 480)
        {
            if (restoreMidway && start == 24000)
            {
                processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                testing_support::setParameter (*processor, "True Peak dBFS", -3.0f);
                testing_support::setParameter (*processor, "Master Out", -20.0f);
                testing_support::setParameter (*processor, "Drive", 5.0f);
            }

            // This view refers to the big buffer's samples from start onward and is processed in
            // place, so the returned audio holds the whole output.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, 480);
            processor->processBlock (view, midi);
        }

        auto& engine = processor->getTolvarineProcessor();
        EXPECT_NEAR (engine.getSetting (Setting::truePeak), decibelsToGain (-3.0), 1e-6);
        EXPECT_NEAR (engine.getSetting (Setting::outputGain), decibelsToGain (-20.0), 1e-6);
        EXPECT_NEAR (engine.getSetting (Setting::drive), decibelsToGain (5.0), 1e-5);
        return audio;
    };

    const auto steady = run (false);
    // This run is compared against the steady run sample for sample; any block that ran with the
    // restored values would change the output from that point on.
    const auto restored = run (true);

    // The engine never ran with the restored values: the output is the same sample for sample.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < steady.getNumSamples(); ++i)
            ASSERT_EQ (restored.getSample (ch, i), steady.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

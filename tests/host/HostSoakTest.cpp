// The soak, briefly: the built bundle run the way a host runs it on air, at every rate, with
// programme and edge material, random blocks, automation of every parameter, host bypass switches
// and state restores. The full ten minutes per rate is the separate "soak" test.

#include "HostTool.h"

using namespace host_testing;

namespace
{
const char* const edgeMaterials[] { "silence", "nearSilence", "subnormal", "square", "dc", "impulses", "noise" };
const double everyRate[] { 44100.0, 48000.0, 96000.0, 192000.0 };
} // namespace

class HostSoak : public HostToolTest
{
protected:
    // Runs the soak with a report and returns the report; the exit status must be as expected.
    juce::var soak (const juce::StringArray& options, int expectedStatus, ToolRun* runResult = nullptr) const
    {
        const auto report = folder.getChildFile ("soak.json");
        report.deleteFile();

        juce::StringArray arguments { "soak", builtBundle().getFullPathName(), "--report", report.getFullPathName() };
        arguments.addArray (options);

        const auto result = run (arguments);
        EXPECT_EQ (result.exitStatus, expectedStatus) << result.describe();

        if (runResult != nullptr)
            *runResult = result;

        juce::var parsed;
        const auto parsing = juce::JSON::parse (report.loadFileAsString(), parsed);
        EXPECT_TRUE (parsing.wasOk() && parsed.isObject()) << parsing.getErrorMessage() << "\n" << result.describe();
        return parsed;
    }
};

// Stereo at every rate: no sample that is not a number, none above the ceiling of the settings in
// force, whatever the material; every edge material, switch and restore takes place.
TEST_F (HostSoak, StereoAtEveryRateStaysFiniteAndUnderTheCeiling)
{
    ToolRun result;
    const auto report = soak ({ "--seconds", "2" }, 0, &result);
    ASSERT_TRUE (report.isObject());

    EXPECT_TRUE (static_cast<bool> (report["passed"])) << result.describe();
    EXPECT_TRUE (result.out.contains ("result: passed")) << result.describe();
    EXPECT_EQ (static_cast<int> (report["automatedParameters"]), 16);

    const auto* rates = report["rates"].getArray();
    ASSERT_NE (rates, nullptr);
    ASSERT_EQ (rates->size(), 4);

    for (int r = 0; r < 4; ++r)
    {
        const auto& rate = rates->getReference (r);
        const auto sampleRate = everyRate[r];
        SCOPED_TRACE (juce::String (sampleRate) + " Hz");

        EXPECT_EQ (static_cast<double> (rate["sampleRate"]), sampleRate);
        EXPECT_EQ (static_cast<juce::int64> (rate["samples"]), static_cast<juce::int64> (2 * sampleRate));
        EXPECT_EQ (static_cast<juce::int64> (rate["nonFiniteSamples"]), 0);
        EXPECT_EQ (static_cast<juce::int64> (rate["samplesOverCeiling"]), 0);
        EXPECT_LE (static_cast<double> (rate["worstPeakOverCeilingDb"]), 0.1);
        EXPECT_GT (static_cast<double> (rate["checkedSamples"]), 0.5 * static_cast<double> (rate["samples"]));
        EXPECT_GE (static_cast<int> (rate["bypassSwitches"]), 1);
        EXPECT_GE (static_cast<int> (rate["stateSaves"]), 1);
        EXPECT_GE (static_cast<int> (rate["stateRestores"]), 1);
        EXPECT_LE (static_cast<int> (rate["largestBlock"]), 8192);

        const auto& materials = rate["materials"];

        for (const auto* name : edgeMaterials)
        {
            const auto& material = materials[name];
            EXPECT_GT (static_cast<juce::int64> (material["samples"]), 0) << name;

            // Null where the output never left silence.
            if (! material["worstPeakOverCeilingDb"].isVoid())
            {
                EXPECT_LE (static_cast<double> (material["worstPeakOverCeilingDb"]), 0.1) << name;
            }
        }

        // The loud material drives the output up near its ceiling: the check is not a vacuous one.
        // (At 192 kHz three quarters of the power of loud white noise lies above the model's band,
        // which the conversion to 48 kHz leaves out, so a short run may come within some 5 dB.)
        EXPECT_GT (static_cast<double> (rate["worstPeakOverCeilingDb"]), -6.0);
    }
}

// A mono layout passes the input through untouched, as late as processed audio would be, through
// every block size, switch and restore.
TEST_F (HostSoak, MonoPassesTheInputThroughDelayedByTheLatency)
{
    ToolRun result;
    const auto report = soak ({ "--seconds", "2", "--channels", "1" }, 0, &result);
    ASSERT_TRUE (report.isObject());
    EXPECT_TRUE (static_cast<bool> (report["passed"])) << result.describe();
    EXPECT_EQ (report["layout"].toString(), "mono");

    const auto* rates = report["rates"].getArray();
    ASSERT_NE (rates, nullptr);
    ASSERT_EQ (rates->size(), 4);

    for (const auto& rate : *rates)
    {
        EXPECT_EQ (static_cast<juce::int64> (rate["nonFiniteSamples"]), 0);
        EXPECT_EQ (static_cast<juce::int64> (rate["monoMismatches"]), 0);
        EXPECT_GT (static_cast<double> (rate["checkedSamples"]), 0.5 * static_cast<double> (rate["samples"]));

        for (const auto* name : edgeMaterials)
            EXPECT_GT (static_cast<juce::int64> (rate["materials"][name]["samples"]), 0) << name;
    }
}

// A violation fails the run with a message that says where (rate, time, block), with what input
// and with what settings. Asking for 12 dB of headroom under the ceiling makes one.
TEST_F (HostSoak, AViolationFailsWithRateTimeBlockAndSettings)
{
    ToolRun result;
    const auto report = soak ({ "--seconds", "1", "--rate", "48000", "--ceiling-margin", "-12" }, 1, &result);
    ASSERT_TRUE (report.isObject());
    EXPECT_FALSE (static_cast<bool> (report["passed"]));
    EXPECT_GT (static_cast<juce::int64> (report["violationCount"]), 0);
    EXPECT_TRUE (result.out.contains ("result: failed")) << result.describe();

    for (const auto* part : { "the soak found", "48000 Hz, ", " s (sample ", "block ", "above the ceiling of",
                              "samples earlier: ", "settings: Drive = ", "Master Out = ", "host bypass off", "seed 1" })
        EXPECT_TRUE (result.err.contains (part)) << part << "\n" << result.describe();
}

// The same seed gives the same run: the same blocks, switches, restores and output peaks.
TEST_F (HostSoak, TheSameSeedGivesTheSameRun)
{
    const auto first = soak ({ "--seconds", "0.5", "--rate", "96000", "--seed", "7" }, 0);
    const auto second = soak ({ "--seconds", "0.5", "--rate", "96000", "--seed", "7" }, 0);
    const auto other = soak ({ "--seconds", "0.5", "--rate", "96000", "--seed", "8" }, 0);

    const auto fingerprint = [] (const juce::var& report)
    {
        const auto& rate = report["rates"][0];
        juce::String text;

        for (const auto* key : { "blocks", "smallestBlock", "largestBlock", "bypassSwitches", "stateSaves",
                                 "stateRestores", "worstPeakOverCeilingDb" })
            text << key << "=" << rate[key].toString() << " ";

        for (const auto& material : rate["materials"].getDynamicObject()->getProperties())
            text << material.name.toString() << "=" << material.value["samples"].toString() << "/"
                 << material.value["outputPeakDbfs"].toString() << " ";

        return text;
    };

    EXPECT_EQ (fingerprint (first), fingerprint (second));
    EXPECT_NE (fingerprint (first), fingerprint (other));
}

TEST_F (HostSoak, BadCommandLinesAreRefused)
{
    const auto bundle = builtBundle().getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        int exitStatus;
        const char* message;
    };

    const Case cases[] = {
        { { "soak", bundle, "--channels", "3" }, 2, "mono (--channels 1) or stereo" },
        { { "soak", bundle, "--max-block", "0" }, 2, "--max-block" },
        { { "soak", bundle, "--seed", "-1" }, 2, "--seed" },
        { { "soak", bundle, "--rate", "1000" }, 2, "--rate" },
        { { "soak", bundle, "--block", "64" }, 2, "unknown option --block" },
        { { "soak" }, 2, "missing BUNDLE.vst3" },
        { { "soak", folder.getChildFile ("none.vst3").getFullPathName(), "--seconds", "0.1" }, 1, "no VST 3 bundle" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = run (c.arguments);
        EXPECT_EQ (result.exitStatus, c.exitStatus) << result.describe();
        EXPECT_TRUE (result.err.contains (c.message)) << result.describe();
    }
}

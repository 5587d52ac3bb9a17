// What a host sees of the built bundle: parameters, latency, layouts and class IDs.

#include "HostTool.h"
#include "PluginProcessor.h"

#include <map>

using host_testing::HostToolTest;

namespace
{
// The latency the plug-in is expected to report: the processor's own figure, kept in one place.
constexpr int expectedLatencySamples = DirevezuzU2vAudioProcessor::reportedLatencySamples;

// One row of what a host should read for a parameter: its default, its range and the step between
// values it can take, all in the parameter's own units.
struct ExpectedParameter
{
    const char* name;
    double defaultValue;
    double minimum;
    double maximum;
    double step;
};

// Written out here rather than read from the plug-in's table, so that a change to the table shows.
const ExpectedParameter expectedParameters[] = {
    { "Drive", 25.0, 0.0, 35.0, 0.5 },
    { "Freeze Gate Threshold", -55.0, -60.0, 0.0, 1.0 },
    { "Density", 50.0, 0.0, 100.0, 1.0 },
    { "Detail", 33.0, 0.0, 100.0, 1.0 },
    { "Lows", 0.0, -6.0, 6.0, 0.1 },
    { "Highs", 0.0, -6.0, 6.0, 0.1 },
    { "Tolvarine Bass", 0.0, 0.0, 1.0, 1.0 },
    { "Gate to Zero", 1.0, 0.0, 1.0, 1.0 },
    { "LUFS Target", -16.0, -30.0, -8.0, 0.1 },
    { "LUFS Drive", 0.0, -5.0, 5.0, 0.1 },
    { "AES Loudness Mode", 0.0, 0.0, 1.0, 1.0 },
    { "60 second Window", 0.0, 0.0, 1.0, 1.0 },
    { "True Peak dBFS", -1.0, -3.0, 0.0, 0.1 },
    { "Master Out", 0.0, -60.0, 0.0, 0.1 },
    { "CODEC", 0.0, 0.0, 3.0, 1.0 },
    { "Mono Bass", 0.0, 0.0, 1.0, 1.0 },
};

// Gives the text's bytes as uppercase hex digits with no separator (group size 0), two digits per
// byte, so "AB" becomes "4142"; a four-character code thus gives eight digits.
juce::String hexOfText (const char* text)
{
    return juce::String::toHexString (text, static_cast<int> (std::strlen (text)), 0).toUpperCase();
}
} // namespace

class HostInfo : public HostToolTest
{
};

// The host lists the sixteen table parameters at indices 0 to 15, in table order, and the bypass
// after them as the seventeenth.
TEST_F (HostInfo, SixteenParametersInTableOrderThenTheBypass)
{
    const auto parameters = info()["parameters"];
    const auto count = static_cast<int> (std::size (expectedParameters));
    // This assert stops the test before the loop or the bypass lookup can index past the end of a
    // shorter list.
    ASSERT_EQ (parameters.size(), count + 1);

    for (int i = 0; i < count; ++i)
    {
        const auto& expected = expectedParameters[i];
        const auto& seen = parameters[i];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (static_cast<int> (seen["index"]), i);
        EXPECT_EQ (seen["name"].toString(), juce::String (expected.name));
        EXPECT_EQ (seen["label"].toString(), juce::String()); // the suffixes serve only the editor
        EXPECT_NEAR (static_cast<double> (seen["default"]), expected.defaultValue, 1.0e-6);
        EXPECT_NEAR (static_cast<double> (seen["min"]), expected.minimum, 1.0e-6);
        EXPECT_NEAR (static_cast<double> (seen["max"]), expected.maximum, 1.0e-6);
        EXPECT_NEAR (static_cast<double> (seen["step"]), expected.step, 1.0e-6);
        EXPECT_TRUE (static_cast<bool> (seen["automatable"]));
        EXPECT_FALSE (static_cast<bool> (seen["isBypass"]));
    }

    // The bypass sits at index count, just after the last table entry; a step count of 1 means it
    // has two states, off by default.
    const auto& bypass = parameters[count];
    EXPECT_TRUE (static_cast<bool> (bypass["isBypass"]));
    EXPECT_EQ (static_cast<double> (bypass["default"]), 0.0);
    EXPECT_EQ (static_cast<int> (bypass["stepCount"]), 1);
}

TEST_F (HostInfo, DescribesTheProductAndItsLatency)
{
    const auto description = info();

    EXPECT_EQ (description["name"].toString(), "DirevezuzU2v");
    EXPECT_EQ (description["vendor"].toString(), "Vexal Audio");
    EXPECT_EQ (description["version"].toString(), "1.0.6");
    EXPECT_EQ (description["category"].toString(), "Fx");
    // Compared against the processor's own constant, so this test follows any change to that
    // figure.
    EXPECT_EQ (static_cast<int> (description["latencySamples"]), expectedLatencySamples);
    EXPECT_EQ (static_cast<double> (description["tailSeconds"]), 0.0);
    EXPECT_FALSE (static_cast<bool> (description["acceptsMidi"]));
    EXPECT_FALSE (static_cast<bool> (description["producesMidi"]));

    const auto inputs = description["buses"]["inputs"];
    const auto outputs = description["buses"]["outputs"];
    ASSERT_EQ (inputs.size(), 1);
    ASSERT_EQ (outputs.size(), 1);
    EXPECT_EQ (inputs[0]["name"].toString(), "Input");
    EXPECT_EQ (inputs[0]["layout"].toString(), "stereo");
    EXPECT_EQ (outputs[0]["name"].toString(), "Output");
    EXPECT_EQ (outputs[0]["layout"].toString(), "stereo");
}

// The host tries each layout pair and says whether it is accepted; comparing whole maps fails on a
// wrong flag, a missing name or an extra name alike.
TEST_F (HostInfo, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    const std::map<juce::String, bool> expected {
        { "mono->mono", true },    { "stereo->stereo", true }, { "mono->stereo", false },
        { "stereo->mono", false }, { "5.1->5.1", false },      { "stereo->5.1", false },
    };

    const auto layouts = info()["layouts"];
    std::map<juce::String, bool> seen;

    // A name reported twice keeps only the flag of its last entry.
    for (const auto& layout : *layouts.getArray())
        seen[layout["name"].toString()] = static_cast<bool> (layout["accepted"]);

    EXPECT_EQ (seen, expected);
}

TEST_F (HostInfo, ClassIdsCarryTheClassBytesAndTheManufacturerAndPluginCodes)
{
    // Eight hex digits each for the manufacturer and plug-in codes, so each class ID below is 8 +
    // 8 + 16 = 32 hex digits.
    const auto codes = hexOfText ("Vxal") + hexOfText ("TrVs");
    const auto description = info();
    const auto classIds = description["classIds"];

    // The adjacent literals join into one sixteen-digit string before the codes are appended.
    EXPECT_EQ (classIds["component"].toString(), "ABCDEF01"
                                                 "9182FAEB"
                                                     + codes);
    EXPECT_EQ (classIds["controller"].toString(), "ABCDEF01"
                                                  "1234ABCD"
                                                      + codes);

    // The bundled SDK's wrapper registers no compatibility class; a newer one would, with this ID.
    if (! classIds["compatibility"].isVoid())
    {
        EXPECT_EQ (classIds["compatibility"].toString(), "ABCDEF01"
                                                         "C0DEF00D"
                                                             + codes);
    }

    const auto factory = description["factory"];
    const auto classCount = factory["classes"].size();
    // Two classes, component and controller, or three when the wrapper also registers the
    // compatibility class checked above.
    EXPECT_TRUE (classCount == 2 || classCount == 3) << classCount << " classes";
    EXPECT_EQ (factory["vendor"].toString(), "Vexal Audio");
    // The factory's email field is expected to be empty.
    EXPECT_EQ (factory["email"].toString(), "");

    for (const auto& c : *factory["classes"].getArray())
    {
        SCOPED_TRACE (c["category"].toString().toStdString());
        EXPECT_EQ (c["name"].toString(), "DirevezuzU2v");
        EXPECT_EQ (c["version"].toString(), "1.0.6");
        EXPECT_EQ (c["vendor"].toString(), "Vexal Audio");

        // The compatibility class is checked for name, version and vendor only; its subcategories
        // are not compared.
        if (c["category"].toString() != "Plugin Compatibility Class")
        {
            EXPECT_EQ (c["subCategories"].toString(), "Fx");
        }
    }
}

TEST_F (HostInfo, OneProgramListWhoseOneProgramIsNamed)
{
    // A host that lists programs reads them through the plug-in's unit information; a strict one
    // reports a program without a name as an error.
    const auto lists = info()["programLists"];
    ASSERT_TRUE (lists.isArray());
    // A host reads programs through the plug-in's unit information, so exactly one list with
    // exactly one program is expected.
    ASSERT_EQ (lists.size(), 1);

    const auto programs = lists[0]["programs"];
    ASSERT_TRUE (programs.isArray());
    ASSERT_EQ (programs.size(), 1);
    // The list needs a name of its own too, not only its program.
    EXPECT_FALSE (lists[0]["name"].toString().isEmpty());

    // A fresh instance holds the default factory setting.
    EXPECT_EQ (programs[0].toString(), "default_-16LUFS");
}

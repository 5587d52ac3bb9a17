// The built bundle's editor, opened by the headless host through the VST 3 interfaces on the test's
// X server.

#include "EditorTestSupport.h"
#include "HostTool.h"

#include <cstdlib>

using namespace editor_testing;
using host_testing::builtBundle;

namespace
{
class HostEditor : public host_testing::HostToolTest
{
};

struct SnapshotCase
{
    int width, tab;
    bool editorBypass, play;
};

// The factory presets in the order a user steps through them: by name, ignoring case.
juce::StringArray factoryPresetOrder()
{
    juce::StringArray names { "default_-16LUFS" };

    for (const auto* base :
         { "QZ_Smooth", "Heavy", "Hi_Energy", "Light", "Low", "Medium", "TalkShow_Hot", "TalkShow_Natural" })
        for (const auto* target : { "_-10LUFS", "_-16LUFS" })
            names.add (juce::String (base) + target);

    names.sort (true);
    return names;
}

// The parameter values a factory preset's shipped document gives, by parameter name.
juce::NamedValueSet factoryPresetValues (const juce::String& name)
{
    juce::NamedValueSet values;
    const auto document = juce::File (DZ_SOURCE_DIR).getChildFile ("Resources/Presets").getChildFile (name + ".tprst");

    if (auto xml = juce::parseXML (document))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values.set (param->getStringAttribute ("id"), param->getDoubleAttribute ("value"));

    return values;
}
} // namespace

TEST_F (HostEditor, SnapshotDrawsTheEditorAtItsWidthOnItsTab)
{
    const SnapshotCase cases[] = { { 750, 2, true, false }, { 1250, 3, false, false }, { 1000, 1, false, true } };

    for (const auto& c : cases)
    {
        const auto label = "width " + juce::String (c.width) + ", tab " + juce::String (c.tab);
        const auto png = folder.getChildFile ("editor-" + juce::String (c.width) + ".png");
        juce::StringArray arguments { "snapshot",          builtBundle().getFullPathName(), png.getFullPathName(),
                                      "--width",           juce::String (c.width),          "--tab",
                                      juce::String (c.tab) };

        if (c.editorBypass)
            arguments.add ("--editor-bypass");

        if (c.play)
        {
            const auto programme = folder.getChildFile ("programme.wav");
            ASSERT_EQ (run ({ "generate", programme.getFullPathName(), "--seconds", "1" }).exitStatus, 0);
            arguments.addArray ({ "--play", programme.getFullPathName() });
        }

        const auto result = run (arguments);
        ASSERT_EQ (result.exitStatus, 0) << label << "\n" << result.describe();

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid()) << label;
        EXPECT_EQ (image.getWidth(), c.width) << label;
        EXPECT_NEAR (image.getHeight(), c.width * 0.71, 1.0) << label;

        const auto scale = (float) c.width / 1000.0f;
        const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };

        EXPECT_TRUE (near (at (420.0f, 25.0f), vexalColours::darkGrey, 3)) << label << ": header";

        const auto page = vexalColours::lightBlack;
        const auto margin = at (7.5f, 300.0f);
        EXPECT_TRUE (near (margin, c.editorBypass ? over (page, vexalColours::transBlueGrey) : page, 3))
            << label << ": tab area " << describe (margin);

        // The open tab is blue (under the overlay while bypassed), the first one only when it is
        // the open one.
        auto blue = over (vexalColours::lightBlack, vexalColours::blue);

        if (c.editorBypass)
            blue = over (blue, vexalColours::transBlueGrey);

        auto blueAt = -1.0f;

        for (float x = 6.0f; x < 900.0f && blueAt < 0.0f; x += 1.0f)
            if (near (at (x, 78.0f), blue, 6))
                blueAt = x;

        ASSERT_GE (blueAt, 0.0f) << label << ": no open tab";
        EXPECT_EQ (blueAt < 10.0f, c.tab == 1) << label << ": open tab starts at " << blueAt;
    }
}

TEST_F (HostEditor, SnapshotWithoutADisplayFailsWithAClearMessage)
{
    const juce::String display (std::getenv ("DISPLAY"));
    unsetenv ("DISPLAY");
    const auto png = folder.getChildFile ("editor.png");
    const auto result = run ({ "snapshot", builtBundle().getFullPathName(), png.getFullPathName() });
    setenv ("DISPLAY", display.toRawUTF8(), 1);

    EXPECT_EQ (result.exitStatus, 1) << result.describe();
    EXPECT_TRUE (result.err.contains ("DISPLAY is not set")) << result.err;
    EXPECT_FALSE (png.exists());
}

TEST_F (HostEditor, EditorSurvivesAUsersAndAHostsHandling)
{
    // Resizing, tab shortcuts, the bypass button, state restores with the editor open, the About
    // box closed with the editor, and fifty openings and closings, all while audio runs.
    const auto result = run ({ "editor-lifecycle", builtBundle().getFullPathName(), "--cycles", "50" });
    ASSERT_EQ (result.exitStatus, 0) << result.describe();
    EXPECT_TRUE (result.out.contains ("editor-lifecycle: passed")) << result.out;
}

TEST_F (HostEditor, PresetBarStepsThroughTheFactoryPresetsAsTheHostSeesThem)
{
    // The arrows and the menu clicked on the screen while audio runs; after each step the host
    // reads the preset's name from the plug-in's program list and the state, and every parameter.
    const auto order = factoryPresetOrder();
    const auto menuItem = 6;
    const auto result =
        runJson ({ "editor-presets", builtBundle().getFullPathName(), "--menu-item", juce::String (menuItem) });
    const auto* steps = result["steps"].getArray();
    ASSERT_NE (steps, nullptr);

    const std::pair<const char*, int> expected[] = {
        { "open", 0 },
        { "next", 1 },
        { "next", 2 },
        { "previous", 1 },
        { "previous", 0 },
        { "previous", order.size() - 1 },
        { "menu item 6", menuItem - 1 },
    };

    ASSERT_EQ (steps->size(), (int) std::size (expected));

    for (int i = 0; i < steps->size(); ++i)
    {
        const auto& step = steps->getReference (i);
        const auto name = order[expected[i].second];
        SCOPED_TRACE (juce::String (expected[i].first) + " -> " + name);

        EXPECT_EQ (step["action"].toString(), expected[i].first);
        EXPECT_EQ (step["program"].toString(), name);
        EXPECT_EQ (step["currentPreset"].toString(), name);

        const auto values = factoryPresetValues (name);
        ASSERT_EQ (values.size(), 16);
        const auto* seen = step["parameters"].getDynamicObject();
        ASSERT_NE (seen, nullptr);

        for (const auto& value : values)
        {
            ASSERT_TRUE (seen->hasProperty (value.name)) << value.name.toString();
            EXPECT_NEAR ((double) seen->getProperty (value.name), (double) value.value, 0.01) << value.name.toString();
        }
    }

    // Neighbouring presets differ, so the host saw its parameters change at each step.
    EXPECT_NE (factoryPresetValues (order[0])["LUFS Target"], factoryPresetValues (order[1])["LUFS Target"]);
    EXPECT_NE (factoryPresetValues (order[0])["Drive"], factoryPresetValues (order[menuItem - 1])["Drive"]);
}

TEST_F (HostEditor, CodecTabShowsTheHostsCodecAndMonoBass)
{
    const auto png = folder.getChildFile ("codec.png");
    const auto result = run ({ "snapshot", builtBundle().getFullPathName(), png.getFullPathName(), "--tab", "3",
                               "--set", "CODEC=2", "--set", "Mono Bass=1" });
    ASSERT_EQ (result.exitStatus, 0) << result.describe();

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_EQ (image.getWidth(), 1000);

    // The page starts at (5, 91); the tick box of a toggle row is centred 12.25 pixels in from the
    // row's left and halfway down its 55 pixels.
    const auto softblack = vexalColours::softblack;
    const auto unticked = over (softblack, juce::Colours::white.withAlpha (0.5f));
    const auto ticked = over (unticked, vexalColours::blue);
    const auto tick = [] (int rowTop) { return juce::Point<int> (5 + 165, 91 + rowTop + 27); };

    struct Probe
    {
        const char* what;
        juce::Point<int> at;
        juce::Colour expected;
    };

    const Probe probes[] = {
        { "\"HEAAC / XEAAC(32 to 96KBPS) / HD Radio\" ticked", tick (255), ticked },
        { "\"Mono Bass\" ticked", tick (392), ticked },
        { "\"Off\" not ticked", tick (145), unticked },
        { "\"MP3 128 KBPS\" not ticked", tick (310), unticked },
        { "panel", { 500, 91 + 470 }, softblack },
        { "panel beside the logo", { 60, 91 + 540 }, softblack },
        { "page margin", { 7, 300 }, vexalColours::lightBlack },
        { "header", { 420, 25 }, vexalColours::darkGrey },
    };

    for (const auto& p : probes)
    {
        const auto found = image.getPixelAt (p.at.x, p.at.y);
        EXPECT_TRUE (near (found, p.expected, 4)) << p.what << ": " << describe (found);
    }

    // The logo: its light grey strokes in the middle of its strip (10, 506, 970, 67) of the page.
    const juce::Colour logoGrey { 0xfff1f2f2 };
    int strokes = 0;

    for (int y = 91 + 506; y < 91 + 573; ++y)
        for (int x = 5 + 400; x < 5 + 590; ++x)
            if (near (image.getPixelAt (x, y), logoGrey, 4))
                ++strokes;

    EXPECT_GT (strokes, 500) << "logo";
}

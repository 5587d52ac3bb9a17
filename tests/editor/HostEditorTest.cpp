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

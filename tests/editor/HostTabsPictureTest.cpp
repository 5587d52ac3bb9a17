// The Processing and Loudness tabs of the built bundle, drawn by the headless host with and without
// programme playing, probed where the meters show it.

#include "EditorTestSupport.h"
#include "HostTool.h"

using namespace editor_testing;
using host_testing::builtBundle;

namespace
{
class HostTabsPicture : public host_testing::HostToolTest
{
protected:
    juce::Image snapshot (int tab, bool play)
    {
        const auto png = folder.getChildFile ("tab" + juce::String (tab) + (play ? "-play" : "") + ".png");
        juce::StringArray arguments {
            "snapshot", builtBundle().getFullPathName(), png.getFullPathName(), "--tab", juce::String (tab), "--width",
            "1000"
        };

        if (play)
        {
            const auto programme = folder.getChildFile ("programme.wav");

            if (! programme.existsAsFile())
            {
                EXPECT_EQ (run ({ "generate", programme.getFullPathName(), "--seconds", "2" }).exitStatus, 0);
            }

            arguments.addArray ({ "--play", programme.getFullPathName() });
        }

        const auto result = run (arguments);
        EXPECT_EQ (result.exitStatus, 0) << result.describe();
        return juce::ImageFileFormat::loadFrom (png);
    }
};

// A point of a tab's page, in the editor at 1000 px wide: the page starts below the header and the
// tab bar.
juce::Colour onPage (const juce::Image& editor, int x, int y) { return editor.getPixelAt (5 + x, 66 + 25 + y); }

struct Probe
{
    const char* what;
    int x, y; // on the page
};

// Near the bottom of the level meter's left bar; the top of the LOW band's gain bar, which hangs
// from 0 dB; near the bottom of the momentary loudness bar.
const Probe levelBar { "level meter", 5 + 69 + 17, 30 + 7 + 22 + 300 };
const Probe lowBand { "LOW gain meter", 229 + 53, 49 + 22 + 3 };
const Probe momentaryBar { "momentary loudness", 222 + 80, 49 + 22 + 240 };
} // namespace

TEST_F (HostTabsPicture, MetersShowProgrammeAndNothingBeforeIt)
{
    const auto bar = vexalColours::lightBlack.overlaidWith (vexalColours::blue);
    const auto empty = vexalColours::lightBlack;

    const struct
    {
        int tab;
        bool play;
        std::vector<Probe> probes;
    } cases[] = {
        { 1, false, { levelBar, lowBand } },
        { 1, true, { levelBar, lowBand } },
        { 2, true, { levelBar, momentaryBar } },
    };

    for (const auto& c : cases)
    {
        const auto image = snapshot (c.tab, c.play);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), 1000);

        // The page and its panels.
        EXPECT_TRUE (near (onPage (image, 2, 200), vexalColours::lightBlack, 3)) << "tab " << c.tab;
        EXPECT_TRUE (near (onPage (image, 10, 200), vexalColours::softblack, 3)) << "tab " << c.tab;

        for (const auto& p : c.probes)
        {
            const auto found = onPage (image, p.x, p.y);
            EXPECT_TRUE (near (found, c.play ? bar : empty, 8))
                << "tab " << c.tab << (c.play ? " playing" : " before programme") << ": " << p.what << " is "
                << describe (found);
        }
    }
}

// The levels panel: its layout, the Input/Output toggle and the state tree, and the freeze-gate
// slider, whose thumb lights with the freeze gate and points at the meter's scale.

#include "EditorTestSupport.h"
#include "MeterTestSupport.h"

using namespace editor_testing;
using namespace meter_test;

namespace
{
using Box = juce::Rectangle<int>;

struct PanelRig
{
    DirevezuzU2vAudioProcessor processor;
    VexalLevels panel;

    explicit PanelRig (tab_type tab) : panel (processor, tab) { panel.setBounds (0, 0, 207, 403); }

    juce::Component& meter() { return *panel.getComps()[0]; }
    VexalTextButton& toggle() { return dynamic_cast<VexalTextButton&> (*panel.getComps()[1]); }
    VexalFreezeSlider& slider() { return dynamic_cast<VexalFreezeSlider&> (*panel.getComps()[2]); }
};

// The rows of a column painted in a colour: first and last.
std::pair<int, int> rowsOf (const juce::Image& image, int x, juce::Colour colour)
{
    int first = -1, last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        if (colourNear (image.getPixelAt (x, y), colour, 3))
        {
            first = first < 0 ? y : first;
            last = y;
        }

    return { first, last };
}
} // namespace

TEST (LevelsPanel, LayoutOfMeterSliderAndToggle)
{
    PanelRig rig (processingTab);

    EXPECT_EQ (rig.meter().getBounds(), Box (69, 7, 138, 346));
    EXPECT_EQ (rig.slider().getBounds(), Box (51, 7, 18, 346));
    EXPECT_EQ (rig.toggle().getBounds(), Box (0, 353, 207, 50));
    EXPECT_EQ (rig.toggle().getBoxBounds(), Box (56, 12, 95, 25));
    EXPECT_EQ (rig.toggle().getTitle(), "Input Output Meter Toggle");
    EXPECT_EQ (rig.toggle().getShownLines(), juce::StringArray ("Input"));

    // The attachment gives the slider the parameter's range, value and default.
    EXPECT_EQ (rig.slider().getMinimum(), -60.0);
    EXPECT_EQ (rig.slider().getMaximum(), 0.0);
    EXPECT_EQ (rig.slider().getInterval(), 1.0);
    EXPECT_EQ (rig.slider().getValue(), -55.0);
    EXPECT_EQ (rig.slider().getSliderStyle(), juce::Slider::LinearVertical);
}

TEST (LevelsPanel, ToggleTellsTheProcessorAndTheStateTreeAndHidesTheSlider)
{
    const std::pair<tab_type, juce::Identifier> tabs[] = { { processingTab, IDs::levelsToggleA },
                                                           { loudnessTab, IDs::levelsToggleB } };

    for (const auto& [tab, property] : tabs)
    {
        PanelRig rig (tab);
        auto& state = rig.processor.apvts.state;

        // The Processing tab meters the input by default, the Loudness tab the output.
        const auto startsOnOutput = tab == loudnessTab;
        ASSERT_EQ (rig.panel.getLevelsButtonState(), startsOnOutput) << property.toString();
        EXPECT_EQ (rig.slider().isVisible(), ! startsOnOutput) << property.toString();

        for (const auto output : { ! startsOnOutput, startsOnOutput })
        {
            rig.toggle().triggerClick();
            pump (20);
            EXPECT_EQ (rig.panel.getLevelsButtonState(), output) << property.toString();
            EXPECT_EQ ((bool) state.getProperty (property), output) << property.toString();
            EXPECT_EQ (rig.slider().isVisible(), ! output) << property.toString();
            EXPECT_EQ (rig.toggle().getShownLines(), juce::StringArray (output ? "Output" : "Input"));
            EXPECT_EQ (rig.slider().getBounds(), Box (51, 7, 18, 346)) << "hidden, it keeps its place";
        }

        // The state tree changes under the panel (a restore): it follows when told to reload.
        state.setProperty (property, ! startsOnOutput, nullptr);
        rig.panel.loadButtonState();
        EXPECT_EQ (rig.panel.getLevelsButtonState(), ! startsOnOutput);
        EXPECT_EQ (rig.slider().isVisible(), startsOnOutput);
    }
}

TEST (FreezeSlider, ThumbLightsWhileTheGateIsEngaged)
{
    FakeGate gate;
    VexalFreezeSlider slider (gate.callback());
    const auto thumb = [&] { return slider.findColour (juce::Slider::thumbColourId); };

    EXPECT_EQ (thumb(), vexalColours::grey);

    for (const auto engaged : { 1, 0, 1 })
    {
        gate.value = engaged;
        slider.timerCallback();
        EXPECT_EQ (slider.getGateState(), engaged);
        EXPECT_EQ (thumb(), engaged != 0 ? vexalColours::blue : vexalColours::grey);
    }

    // Running on its own, the slider sees the gate change at its next tick.
    gate.value = 0;
    EXPECT_TRUE (waitFor ("the freeze slider's thumb to turn grey", [&] { return thumb() == vexalColours::grey; }));
}

// The wedge's travel, -60 to 0 dB, ends on the rows of the meter's -60 and 0 dB ticks.
TEST (FreezeSlider, ThumbPointsAtTheMetersScale)
{
    PanelRig rig (processingTab);
    const auto wedge = vexalColours::grey;

    for (const auto& [value, tickRow] : { std::pair { 0.0, 74 }, std::pair { -60.0, 344 }, std::pair { -30.0, 209 } })
    {
        rig.slider().setValue (value, juce::sendNotificationSync);

        juce::Image image (juce::Image::ARGB, 207, 403, true);
        {
            juce::Graphics g (image);
            g.fillAll (vexalColours::softblack);
            rig.panel.paintEntireComponent (g, true);
        }

        savePicture (image, "levels-panel-thumb-" + juce::String ((int) value));

        // The wedge is 18 px tall at its base, centred on the row it points at; a pixel in, some
        // 16 rows are fully covered.
        const auto [first, last] = rowsOf (image, 52, vexalColours::softblack.overlaidWith (wedge));
        ASSERT_GE (first, 0) << value;
        EXPECT_NEAR ((first + last) / 2.0, tickRow, 1.0) << value;
        EXPECT_NEAR (last - first + 1, 17, 1) << value;

        // The meter's half-pixel tick of the same value lies on that row or the one above, just
        // right of the bars.
        const auto tick = juce::jmax (image.getPixelAt (69 + 71, tickRow).getBrightness(),
                                      image.getPixelAt (69 + 71, tickRow - 1).getBrightness());
        EXPECT_GT (tick, 0.2f) << value;
    }
}

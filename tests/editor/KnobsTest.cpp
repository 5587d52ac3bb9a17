// The knobs: the value pop-up (what typed text does to the parameter), Ctrl-click to the default,
// and a knob destroyed while its pop-up is open. The knob sits in a focused window on the private X
// server, as in the editor: a pop-up menu closes itself when its process loses the foreground.

#include "EditorTestSupport.h"
#include "GUI/VexalKnobs.h"

#include <functional>

using namespace editor_testing;

namespace
{
juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             centre,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             centre,
             now,
             clicks,
             false };
}

constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;

class Knob : public ::testing::Test
{
protected:
    DirevezuzU2vAudioProcessor processor;
    juce::Component window;
    ParameterKnob parts;

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        closeKnob();
        window.removeFromDesktop();
        pump (50);
    }

    // As the editor closes: the attachment first, then the knob.
    void closeKnob()
    {
        parts.attachment.reset();
        parts.knob.reset();
        parts.caption.reset();
    }

    // The knob of a parameter row, in a focused window.
    void show (int row)
    {
        closeKnob();
        parts = makeParameterKnob (processor.apvts, row);
        window.setBounds (200, 200, 200, 120);
        window.setOpaque (true);
        window.addAndMakeVisible (*parts.knob);
        parts.knob->setBounds (40, 20, 116, 81);

        if (! window.isOnDesktop())
        {
            window.addToDesktop (0);
            window.setVisible (true);
        }

        window.toFront (true);
        ASSERT_TRUE (
            waitFor ("the knob's window to take the focus", [] { return juce::Process::isForegroundProcess(); }));
    }

    VexalRotarySlider& knob() { return *parts.knob; }
    juce::TextEditor& field() { return parts.knob->getValueField(); }

    juce::RangedAudioParameter& parameter (int row) { return *processor.apvts.getParameter (tvParamIDs[(size_t) row]); }
    float value (int row) { return processor.apvts.getRawParameterValue (tvParamIDs[(size_t) row])->load(); }

    void setValue (int row, float newValue)
    {
        auto& p = parameter (row);
        p.setValueNotifyingHost (p.convertTo0to1 (newValue));
        pump (20);
    }

    void openPopUp()
    {
        knob().mouseDoubleClick (mouseEventOn (knob(), juce::ModifierKeys (leftButton), 2));
        ASSERT_TRUE (pumpUntil ([this] { return field().isShowing(); })) << "the value pop-up did not open";
    }

    // The pop-up's completion, which applies the field, has run once the field no longer takes the
    // keyboard focus; a change of the knob then reaches the parameter through one more queued
    // notification.
    testing::AssertionResult waitForTheCompletion()
    {
        if (auto waited = waitFor ("the pop-up's completion", [this] { return ! field().getWantsKeyboardFocus(); });
            ! waited)
            return waited;

        return deliverQueuedMessages ("the knob's change");
    }
};

struct EntryCase
{
    int row;
    float start;
    const char* typed;
    float expected;
};
} // namespace

TEST_F (Knob, TypedValueIsLimitedAndSnappedAndTextWithoutANumberKeepsTheValue)
{
    const EntryCase cases[] = {
        // Text that holds no number keeps the knob where it was: never -8 LUFS, the loudest target.
        { TvParam::lufsTarget, -20.0f, "abc", -20.0f },
        { TvParam::lufsTarget, -20.0f, "", -20.0f },
        { TvParam::lufsTarget, -20.0f, "  -", -20.0f },
        { TvParam::lufsTarget, -20.0f, "inf", -20.0f },
        { TvParam::lufsTarget, -20.0f, "dB -12", -20.0f },
        // A number outside the range is limited to it; one between steps snaps to the interval.
        { TvParam::lufsTarget, -20.0f, "-100", -30.0f },
        { TvParam::lufsTarget, -20.0f, "0", -8.0f },
        { TvParam::lufsTarget, -20.0f, "-12.34", -12.3f },
        { TvParam::lufsTarget, -20.0f, " -18 LUFS", -18.0f },
        { TvParam::density, 50.0f, "12.5", 13.0f },
        { TvParam::drive, 10.0f, "12.3", 12.5f },
        { TvParam::drive, 10.0f, "+100", 35.0f },
        { TvParam::lows, 0.0f, ".5", 0.5f },
    };

    for (const auto& c : cases)
    {
        const auto label = juce::String ("row ") + juce::String (c.row) + ", typed \"" + c.typed + "\"";
        show (c.row);
        setValue (c.row, c.start);
        ASSERT_FLOAT_EQ (value (c.row), c.start) << label;

        openPopUp();
        EXPECT_EQ (field().getText(), juce::String (c.start)) << label << ": the pop-up starts with the value";

        field().setText (c.typed, true);
        field().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        ASSERT_TRUE (pumpUntil ([this] { return ! field().isShowing(); })) << label << ": Return closes the pop-up";
        ASSERT_TRUE (waitForTheCompletion()) << label;
        EXPECT_NEAR (value (c.row), c.expected, 1.0e-4f) << label;
        EXPECT_NEAR (knob().getValue(), c.expected, 1.0e-4) << label;
    }
}

TEST_F (Knob, ClosingThePopUpElsewhereAppliesTheFieldAndClosingUntouchedKeepsTheValue)
{
    show (TvParam::masterOut);
    setValue (TvParam::masterOut, -6.0f);

    openPopUp();
    juce::PopupMenu::dismissAllActiveMenus(); // as a click outside the pop-up does
    ASSERT_TRUE (waitForTheCompletion());
    EXPECT_FLOAT_EQ (value (TvParam::masterOut), -6.0f);

    openPopUp();
    field().setText ("-12.5", true);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (
        waitFor ("the typed value to reach the parameter", [this] { return value (TvParam::masterOut) == -12.5f; }));

    // Escape in the field closes the pop-up too (the field would otherwise keep the key).
    openPopUp();
    field().setText ("-3", true);
    field().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitFor ("Escape to close the pop-up", [this] { return ! field().isShowing(); }));
}

TEST_F (Knob, ControlClickResetsToTheDefaultAndAPlainDoubleClickNever)
{
    const std::pair<int, float> rows[] = { { TvParam::drive, 25.0f },
                                           { TvParam::freezeGateThreshold, -55.0f },
                                           { TvParam::lufsTarget, -16.0f },
                                           { TvParam::masterOut, 0.0f } };

    for (const auto& [row, defaultValue] : rows)
    {
        show (row);
        resetToDefaultOnCommandClick (knob());
        setValue (row, -2.0f);
        const auto moved = value (row);
        ASSERT_NE (moved, defaultValue) << tvParamIDs[(size_t) row];

        // A plain double-click: two presses and the double-click; the value stays, the pop-up opens.
        for (const auto clicks : { 1, 2 })
        {
            knob().mouseDown (mouseEventOn (knob(), juce::ModifierKeys (leftButton), clicks));
            knob().mouseUp (mouseEventOn (knob(), {}, clicks));
        }

        openPopUp();
        EXPECT_FLOAT_EQ (value (row), moved) << tvParamIDs[(size_t) row] << ": a double-click reset the knob";
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (waitForTheCompletion()) << tvParamIDs[(size_t) row];

        knob().mouseDown (
            mouseEventOn (knob(), juce::ModifierKeys (juce::ModifierKeys::commandModifier | leftButton), 1));
        knob().mouseUp (mouseEventOn (knob(), juce::ModifierKeys (juce::ModifierKeys::commandModifier), 1));
        pump (20);
        EXPECT_FLOAT_EQ (value (row), defaultValue) << tvParamIDs[(size_t) row];
    }
}

TEST_F (Knob, ClosingTheKnobWithItsPopUpOpenLeavesTheParameterAlone)
{
    show (TvParam::lufsTarget);
    setValue (TvParam::lufsTarget, -20.0f);
    openPopUp();
    field().setText ("-9", true);

    // The pop-up's completion comes after the knob has gone.
    closeKnob();
    ASSERT_TRUE (deliverQueuedMessages ("the pop-up's completion"));

    EXPECT_FLOAT_EQ (value (TvParam::lufsTarget), -20.0f);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "the knob's pop-up outlived it";
}

#include "EditorTestSupport.h"

#include "GUI/LookAndFeel/VexalFont.h"

using namespace editor_testing;

namespace
{
// A widget drawn with the editor's look and feel.
template <typename Widget>
struct Styled
{
    VexalLookAndFeel lookAndFeel;
    Widget widget;

    template <typename... Args>
    explicit Styled (Args&&... args) : widget (std::forward<Args> (args)...)
    {
        widget.setLookAndFeel (&lookAndFeel);
    }

    ~Styled() { widget.setLookAndFeel (nullptr); }

    juce::Image picture() { return widget.createComponentSnapshot (widget.getLocalBounds()); }
};

// The rows of a column that hold the slider's thumb colour.
juce::Range<int> thumbRows (const juce::Image& picture, int x, juce::Colour thumb)
{
    int first = -1, last = -1;

    for (int y = 0; y < picture.getHeight(); ++y)
        if (near (picture.getPixelAt (x, y), thumb, 4) && picture.getPixelAt (x, y).getAlpha() > 200)
        {
            if (first < 0)
                first = y;

            last = y;
        }

    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

int countNear (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (picture.getPixelAt (x, y), colour, tolerance) && picture.getPixelAt (x, y).getAlpha() > 200)
                ++count;

    return count;
}

juce::Component* findMenuWindow()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isShowing())
            return c;

    return nullptr;
}
} // namespace

TEST (LookAndFeel, TextButtonBodyIsLightBlackWhateverItsColour)
{
    for (const auto enabled : { true, false })
    {
        Styled<juce::TextButton> button;
        button.widget.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
        button.widget.setBounds (0, 0, 80, 30);
        button.widget.setEnabled (enabled);

        const auto body = button.picture().getPixelAt (40, 15);
        EXPECT_TRUE (near (body, vexalColours::lightBlack)) << describe (body);
        EXPECT_NEAR (body.getAlpha(), enabled ? 255 : 128, 2) << "a disabled button is at half alpha";
    }
}

TEST (LookAndFeel, TickBoxIsARingAndDotBlueWhenTicked)
{
    for (const auto ticked : { false, true })
    {
        Styled<juce::ToggleButton> toggle ("Mono Bass");
        toggle.widget.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::red);
        toggle.widget.setBounds (0, 0, 200, 30);
        toggle.widget.setToggleState (ticked, juce::dontSendNotification);

        // The tick is 16.5 pixels wide at x 4, centred on the row: its dot is around (12, 15), the
        // ring's left edge at x 4 and the gap between them at x 6.
        const auto picture = toggle.picture();
        const auto expected = ticked ? over (juce::Colours::red, vexalColours::blue) : juce::Colours::red;

        EXPECT_TRUE (near (picture.getPixelAt (12, 15), expected, 4)) << describe (picture.getPixelAt (12, 15));
        EXPECT_LT (picture.getPixelAt (6, 15).getAlpha(), 60) << "gap between ring and dot";

        // The thin ring is drawn anti-aliased: its colour shows in which channel is stronger.
        const auto ring = picture.getPixelAt (4, 15);
        EXPECT_GT (ring.getAlpha(), 60) << "ring";
        EXPECT_EQ (ring.getBlue() > ring.getRed(), ticked) << "ring " << describe (ring);
    }
}

TEST (LookAndFeel, LinearSliderThumbStaysInItsBandWhateverTheHeight)
{
    for (const auto height : { 346, 400, 520 })
    {
        Styled<juce::Slider> slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.widget.setRange (-60.0, 0.0);
        slider.widget.setColour (juce::Slider::thumbColourId, juce::Colours::lime);
        slider.widget.setBounds (0, 0, 18, height);

        // At the top of its range the wedge points at row 67, at the bottom at row 337; near its
        // base (x 1) it is about 18 rows high.
        for (const auto& [value, centre] : { std::pair { 0.0, 67 }, { -60.0, 337 }, { -30.0, 202 } })
        {
            slider.widget.setValue (value, juce::dontSendNotification);
            const auto rows = thumbRows (slider.picture(), 1, juce::Colours::lime);

            EXPECT_NEAR (rows.getStart(), centre - 9, 1) << "height " << height << " value " << value;
            EXPECT_NEAR (rows.getEnd(), centre + 9, 1) << "height " << height << " value " << value;
        }
    }
}

TEST (LookAndFeel, RotarySliderShowsItsValueTextInTheMiddle)
{
    Styled<juce::Slider> knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.widget.setRange (0.0, 35.0, 0.5);
    knob.widget.setTextValueSuffix ("dB");
    knob.widget.setValue (25.0);
    knob.widget.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::red);
    knob.widget.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::lime);
    knob.widget.setBounds (0, 0, 116, 81);

    const auto picture = knob.picture();
    const juce::Rectangle<int> middle (30, 30, 56, 21);

    // The text is brightGrey Roboto 15, as wide as the value's text in that font.
    const auto font = getRoboto().withPointHeight (15.0f);
    const auto textWidth = font.getStringWidthFloat (knob.widget.getTextFromValue (25.0));
    int left = 116, right = -1;

    for (int y = middle.getY(); y < middle.getBottom(); ++y)
        for (int x = 0; x < 116; ++x)
            if (near (picture.getPixelAt (x, y), vexalColours::brightGrey, 30))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }

    ASSERT_GT (right, left) << "no value text";
    EXPECT_NEAR ((left + right + 1) / 2.0, 58.0, 2.0) << "centred";
    EXPECT_NEAR (right + 1 - left, textWidth, 3.0);

    // The arc: the value part (from the start at the lower left) in the fill colour, the rest in
    // the outline colour. With 3 pixels of margin the ring's radius is 37.5, its centre (58, 40.5).
    EXPECT_GT (countNear (picture, { 15, 52, 30, 29 }, juce::Colours::lime, 30), 20) << "value arc at the start";
    EXPECT_GT (countNear (picture, { 71, 52, 30, 29 }, juce::Colours::red, 30), 20) << "rest of the arc at the end";
    EXPECT_EQ (countNear (picture, { 71, 52, 30, 29 }, juce::Colours::lime, 30), 0);
}

TEST (LookAndFeel, PopupMenuRowsAreAllTheSameSize)
{
    VexalLookAndFeel lookAndFeel;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (1, "About");
    menu.addItem (2, "A much longer entry than any menu here has ever needed to show");
    menu.addSeparator();
    menu.addItem (3, "Ticked", true, true);
    menu.addItem (4, "Inactive", false, false);

    // The menu's window is made at once; the picture is taken before any event can close it (a menu
    // closes when none of the process's windows has the focus, as here).
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 100, 100, 10, 10 }));

    auto* window = findMenuWindow();
    ASSERT_NE (window, nullptr);

    const auto border = lookAndFeel.getPopupMenuBorderSize();
    ASSERT_EQ (window->getNumChildComponents(), 5);

    for (auto* item : window->getChildren())
    {
        EXPECT_EQ (item->getHeight(), 25);
        EXPECT_EQ (item->getWidth(), 150 + 2 * border);
    }

    EXPECT_EQ (window->getHeight(), 5 * 25 + 2 * border);

    // Background lightBlack; the ticked row softblack; text brightGrey, inactive rows included.
    const auto picture = window->createComponentSnapshot (window->getLocalBounds());
    const auto rowTop = [&] (int index) { return window->getChildComponent (index)->getY(); };

    EXPECT_TRUE (near (picture.getPixelAt (window->getWidth() - 4, rowTop (0) + 12), vexalColours::lightBlack));
    EXPECT_TRUE (near (picture.getPixelAt (window->getWidth() - 4, rowTop (3) + 12), vexalColours::softblack));
    EXPECT_GT (countNear (picture, { 0, rowTop (4), window->getWidth(), 25 }, vexalColours::brightGrey, 20), 10);
    EXPECT_GT (countNear (picture, { 10, rowTop (2) + 12, window->getWidth() - 20, 1 }, vexalColours::brightGrey, 4),
               100)
        << "separator line";

    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
    menu.setLookAndFeel (nullptr);
}

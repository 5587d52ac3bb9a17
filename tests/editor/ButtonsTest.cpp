/*
 * Tests VexalTextButton and getStringWords. It checks how a caption splits into lines, where the
 * button's box sits inside its bounds, and which points take clicks. Rendered pictures show the
 * box colours and whether one or two caption lines are drawn, for both a toggle and a momentary
 * button. bodyColour samples the box's fill, and captionRows finds the rows whose pixels differ
 * from that fill, so the height of that span separates one line from two.
 */
#include "EditorTestSupport.h"

using namespace editor_testing;

namespace
{
// One input text with the lines getStringWords must return for it.
struct WordsCase
{
    const char* text;
    juce::StringArray lines;
};

// Three words become two lines; any other count gives one line per word, empty words included.
const WordsCase wordsCases[] = {
    { "Engaged", { "Engaged" } },
    { "Gate to Zero", { "Gate to", "Zero" } },
    { "Tolvarine Bass", { "Tolvarine", "Bass" } },
    { "one two three four", { "one", "two", "three", "four" } },
    { "Input  Output", { "Input ", "Output" } }, // two spaces: an empty middle word
    { "Engaged ", { "Engaged" } }, // a trailing space adds nothing
    { " Bypassed", { "", "Bypassed" } }, // a leading space gives an empty first word
};

// Where a button's colour shows in a picture of it, clear of its caption.
juce::Colour bodyColour (const juce::Image& picture, const juce::Rectangle<int>& box)
{
    // Sampling 3 px in from the box's top-left corner stays clear of both the edge and the
    // caption.
    return picture.getPixelAt (box.getX() + 3, box.getY() + 3);
}

// The rows of a picture that hold caption pixels (anything far from the box colour).
juce::Range<int> captionRows (const juce::Image& picture, const juce::Rectangle<int>& box, juce::Colour body)
{
    int first = -1, last = -1;

    // The 2 px inset skips the box's edge, and a tolerance of 40 ignores faint anti-aliasing.
    for (int y = box.getY() + 2; y < box.getBottom() - 2; ++y)
        for (int x = box.getX() + 2; x < box.getRight() - 2; ++x)
            if (! near (picture.getPixelAt (x, y), body, 40))
            {
                if (first < 0)
                    first = y;

                last = y;
            }

    // The result is half-open: caption pixels found on rows 10 to 24 give Range (10, 25), length
    // 15. No caption pixels gives an empty range.
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}
} // namespace

TEST (TextButton, CaptionsSplitIntoLines)
{
    for (const auto& c : wordsCases)
        EXPECT_EQ (getStringWords (c.text), c.lines) << '"' << c.text << '"';
}

TEST (TextButton, BoxIsCentredAndOnlyItTakesClicks)
{
    struct BoxCase
    {
        const char* what;
        juce::Rectangle<int> bounds;
        const char *off, *on;
        bool fitHeightToText;
        juce::Rectangle<int> box;
    };

    // Each expected box is 95 px wide, centred in the bounds. For example, 121 x 57 gives x (121 -
    // 95) / 2 = 13 and y (57 - 40) / 2 = 8.5, shown as 8. In the header case the 40 px box is
    // taller than the 38 px bounds, so y is -1. Fitted cases use a height of 25 for one line and
    // 40 for two, giving y 14 and y 7 in 54 px.
    const BoxCase cases[] = {
        { "header bypass button", { 0, 0, 95, 38 }, "Engaged", "Bypassed", false, { 0, -1, 95, 40 } },
        { "wide toggle", { 0, 0, 121, 57 }, "Gate to Zero", "Gate Freeze", false, { 13, 8, 95, 40 } },
        { "fitted, one line", { 0, 0, 207, 54 }, "Input", "Output", true, { 56, 14, 95, 25 } },
        { "fitted, two lines", { 0, 0, 207, 54 }, "Gate to Zero", "Zero", true, { 56, 7, 95, 40 } },
    };

    for (const auto& c : cases)
    {
        // The third argument is true for a toggle, as here, and false for a momentary button, as
        // in the last test.
        VexalTextButton button (c.off, c.on, true);
        button.fitHeightToText = c.fitHeightToText;
        button.setBounds (c.bounds);

        EXPECT_EQ (button.getBoxBounds(), c.box) << c.what;

        // Corners of the box take clicks; two pixels outside it nothing does.
        const auto box = c.box.getIntersection (button.getLocalBounds());
        EXPECT_TRUE (button.hitTest (box.getX(), box.getY())) << c.what;
        EXPECT_TRUE (button.hitTest (box.getRight() - 1, box.getBottom() - 1)) << c.what;

        // This is skipped when the box touches the left edge, where no point 2 px outside it
        // exists.
        if (box.getX() >= 2)
        {
            EXPECT_FALSE (button.hitTest (box.getX() - 2, box.getCentreY())) << c.what;
            EXPECT_FALSE (button.hitTest (box.getRight() + 1, box.getCentreY())) << c.what;
        }
    }
}

TEST (TextButton, ToggleShowsItsCaptionsAndColours)
{
    VexalTextButton button ("Gate to Zero", "Freeze", true);
    button.setBounds (0, 0, 121, 57);
    const auto box = button.getBoxBounds();

    auto picture = button.createComponentSnapshot (button.getLocalBounds());
    const auto off = bodyColour (picture, box);
    EXPECT_TRUE (near (off, vexalColours::darkGrey)) << describe (off);
    EXPECT_TRUE (near (picture.getPixelAt (box.getX(), box.getCentreY()), vexalColours::blueGrey)) << "edge";
    EXPECT_EQ (picture.getPixelAt (box.getX() - 1, box.getCentreY()).getAlpha(), 0) << "nothing outside the box";

    // Two lines, each 15 pixels high, around the box's centre.
    const auto twoLines = captionRows (picture, box, off);
    EXPECT_GE (twoLines.getStart(), box.getCentreY() - 15);
    EXPECT_LE (twoLines.getEnd(), box.getCentreY() + 15);
    EXPECT_GT (twoLines.getLength(), 20) << "two lines of text";

    // Toggled on, the button shows "Freeze", a single shorter line.
    button.setToggleState (true, juce::dontSendNotification);
    picture = button.createComponentSnapshot (button.getLocalBounds());
    const auto on = bodyColour (picture, box);
    EXPECT_TRUE (near (on, vexalColours::blue)) << describe (on);

    const auto oneLine = captionRows (picture, box, on);
    EXPECT_GE (oneLine.getStart(), box.getCentreY() - 8);
    EXPECT_LE (oneLine.getEnd(), box.getCentreY() + 8);
    EXPECT_LT (oneLine.getLength(), 15) << "one line of text";
}

TEST (TextButton, MomentaryButtonShowsItsOnLookOnlyWhilePressed)
{
    VexalTextButton button ("Reset", "Resetting now", false);
    button.setBounds (0, 0, 95, 40);
    button.setOnColor (juce::Colours::red);
    button.setTextOffColor (juce::Colours::yellow);
    button.setTextOnColor (juce::Colours::cyan);
    const auto box = button.getBoxBounds();

    // The button is painted directly, not hovered and pressed as asked, into a transparent 95 x 40
    // image; its toggle state is never changed.
    const auto draw = [&button] (bool down)
    {
        juce::Image picture (juce::Image::ARGB, 95, 40, true);
        juce::Graphics g (picture);
        button.paintButton (g, false, down);
        return picture;
    };

    const auto released = draw (false);
    const auto pressed = draw (true);
    EXPECT_TRUE (near (bodyColour (released, box), vexalColours::darkGrey));
    EXPECT_TRUE (near (bodyColour (pressed, box), juce::Colours::red));

    // Pressed, it shows its on caption (two lines) in the off caption's colour.
    EXPECT_GT (captionRows (pressed, box, juce::Colours::red).getLength(), 20);

    // Any pixel within 8 of yellow or cyan counts as that text colour being used.
    bool yellowText = false, cyanText = false;

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 95; ++x)
        {
            yellowText = yellowText || near (pressed.getPixelAt (x, y), juce::Colours::yellow, 8);
            cyanText = cyanText || near (pressed.getPixelAt (x, y), juce::Colours::cyan, 8);
        }

    EXPECT_TRUE (yellowText);
    EXPECT_FALSE (cyanText);
}

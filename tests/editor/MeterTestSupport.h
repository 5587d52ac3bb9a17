#pragma once

#include "GUI/LookAndFeel/VexalColours.h"
#include "GUI/LookAndFeel/VexalFont.h"
#include "GUI/VexalMeters.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace meter_test
{
inline const float notANumber = std::numeric_limits<float>::quiet_NaN();

// A reading that the test sets by hand; the widget polls it through the callback.
struct FakeReading
{
    float value = 0.0f;
    MeterReading callback()
    {
        return [this] { return value; };
    }
};

struct FakeGate
{
    int value = 0;
    GateReading callback()
    {
        return [this] { return value; };
    }
};

inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Pictures go into the build tree, for a person to look at; the tests never read them back.
inline void savePicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (DZ_PICTURE_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);
}

inline testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };

    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha()))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << ", expected "
                                       << expected.toDisplayString (true);
}

inline testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 2)
{
    return colourNear (image.getPixelAt (x, y), expected, tolerance) << " at (" << x << ", " << y << ")";
}

// Whether any pixel of the area has the colour: text is anti-aliased, but the inside of its
// strokes is fully covered and shows the colour itself.
inline bool containsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourNear (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

// Number of rows of the column x, between rows top and bottom (exclusive), with the colour.
inline int countRows (const juce::Image& image, int x, int top, int bottom, juce::Colour colour, int tolerance = 2)
{
    int rows = 0;

    for (int y = top; y < bottom; ++y)
        if (colourNear (image.getPixelAt (x, y), colour, tolerance))
            ++rows;

    return rows;
}

struct TickCase
{
    float offset; // above the bar's bottom
    float length;
    bool upper;
    const char* label; // nullptr: no label
};

// Checks a scale's ticks against a table, in numbers and in the picture: each tick's half-pixel
// rectangle shows in the column just right of the bar, and not past its length.
inline void expectScale (const MeterScale& scale, const TickCase* cases, int numCases, const juce::Image& image,
                         juce::Point<float> bottomRight, float height)
{
    ASSERT_EQ (scale.size(), numCases);

    for (int i = 0; i < numCases; ++i)
    {
        const auto& c = cases[i];
        const auto area = scale.getTickArea (i, bottomRight, height);
        const auto y = bottomRight.y - c.offset;

        EXPECT_NEAR (area.getY(), c.upper ? y + 0.5f : y - 0.5f, 1.0e-3f) << "tick " << i;
        EXPECT_FLOAT_EQ (area.getX(), bottomRight.x);
        EXPECT_FLOAT_EQ (area.getWidth(), c.length) << "tick " << i;
        EXPECT_FLOAT_EQ (area.getHeight(), 0.5f);
        EXPECT_EQ (scale.getTick (i).labelled, c.label != nullptr) << "tick " << i;

        if (c.label != nullptr)
        {
            EXPECT_EQ (scale.getLabel (i), juce::String (c.label));
            const auto box = scale.getLabelBox (i, bottomRight, height);
            EXPECT_EQ (box.getX(), (int) bottomRight.x + 10);
            EXPECT_NEAR ((float) box.getCentreY(), area.getCentreY(), 1.0f) << "tick " << i;
        }

        const auto x = (int) bottomRight.x;
        const auto firstRow = (int) std::floor (area.getY());
        const auto lastRow = (int) std::ceil (area.getBottom()) - 1;
        int nearAlpha = 0;
        int beyondAlpha = 0;

        for (int row = firstRow; row <= lastRow; ++row)
        {
            nearAlpha = juce::jmax (nearAlpha, (int) image.getPixelAt (x + 1, row).getAlpha());
            beyondAlpha =
                juce::jmax (beyondAlpha, (int) image.getPixelAt (x + (int) std::ceil (c.length), row).getAlpha());
        }

        EXPECT_GT (nearAlpha, 0) << "tick " << i << " not drawn at row " << firstRow;
        EXPECT_EQ (beyondAlpha, 0) << "tick " << i << " longer than " << c.length;
        EXPECT_EQ (image.getPixelAt (x + 1, firstRow - 4).getAlpha(), 0) << "stray mark above tick " << i;
    }
}

// A real top-level window on the private X server holding one widget; it counts how often the
// window is painted, which is how a widget's repaint requests show on screen.
class PaintCountingWindow : public juce::Component
{
public:
    explicit PaintCountingWindow (juce::Component& content)
    {
        setOpaque (true);
        content.setTopLeftPosition (0, 0);
        addAndMakeVisible (content);
        setBounds (100, 100, content.getWidth(), content.getHeight());
        addToDesktop (0);
        setVisible (true);
        settleUntilQuiet();
    }

    ~PaintCountingWindow() override
    {
        removeFromDesktop();
        removeAllChildren();
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (vexalColours::softblack);
    }

    // Lets every pending repaint reach the screen: the events from the X server first, then the
    // regions that the widgets marked.
    void settle (int rounds = 2)
    {
        for (int i = 0; i < rounds; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            if (auto* peer = getPeer())
                peer->performAnyPendingRepaintsNow();
        }
    }

    // Settles until nothing has been painted for several rounds in a row: on a loaded machine the
    // server's expose events for a new window can arrive well after it was shown.
    void settleUntilQuiet()
    {
        for (int round = 0, quietRounds = 0; round < 300 && quietRounds < 5; ++round)
        {
            const auto before = paints;
            settle (1);
            quietRounds = paints == before ? quietRounds + 1 : 0;
        }
    }

    // The number of paints that an action causes.
    template <typename Action>
    int paintsCausedBy (Action&& action)
    {
        settleUntilQuiet();
        paints = 0;
        action();
        settle();
        return paints;
    }

private:
    int paints = 0;
};
} // namespace meter_test

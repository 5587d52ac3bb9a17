/*
 * Takes pictures of the main component at its own 1000 × 710 scale and tests the colours of single
 * pixels or counts of pixels at places the layout fixes. These places are the background around
 * the tab area, the tab buttons, the bypass overlay and button, the two-colour title and its
 * arrow, and the logo and version text. Every test opens the editor in SetUp. Tests that change
 * state, such as the open tab or the bypass toggle, do so before taking the picture.
 */
#include "EditorTestSupport.h"

#include "GUI/LookAndFeel/VexalFont.h"

#include <cmath>

using namespace editor_testing;

namespace
{
// Pictures of the main component at its own 1000 x 710 pixels, probed at points the layout fixes.
class EditorPicture : public EditorFixture
{
protected:
    void SetUp() override { openEditor(); }

    // Snapshots the main component at scale 1.0, children included, so pixel coordinates equal
    // layout coordinates whatever size the editor has.
    juce::Image picture() { return gui().createComponentSnapshot (gui().getLocalBounds(), true, 1.0f); }

    // The left edge of a tab's button, in the main component.
    juce::Rectangle<int> tabButton (int index)
    {
        auto* button = tabs().getTabbedButtonBar().getTabButton (index);
        // Maps the button's bounds from its own coordinates into those of the main component.
        return gui().getLocalArea (button, button->getLocalBounds());
    }
};

struct Probe
{
    const char* what;
    int x, y;
};

// Points of the tab area (the pages' lightBlack margin and page middles) and points outside it.
const Probe tabAreaProbes[] = { { "tab area, top left", 5, 91 },
                                { "page margin", 7, 300 },
                                { "tab area, bottom right", 994, 673 },
                                { "tab bar, right of the tabs", 900, 70 } };
// These points lie just outside the tab area (x 5 to 994, y 66 to 673), or in the header gap
// between the title menu's end at x 202 and the preset bar at x 484.
const Probe outsideProbes[] = { { "header gap", 420, 25 },
                                { "left of the tab area", 3, 300 },
                                { "below the tab area", 500, 676 },
                                { "right of the tab area", 996, 300 } };
} // namespace

TEST_F (EditorPicture, BackgroundIsDarkGrey)
{
    const auto image = picture();

    for (const auto& p : outsideProbes)
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), vexalColours::darkGrey)) << p.what;
}

TEST_F (EditorPicture, OpenTabIsBlueAndTheOthersAreNot)
{
    for (int open = 0; open < GUI::numTabs; ++open)
    {
        tabs().setCurrentTabIndex (open);
        const auto image = picture();

        for (int tab = 0; tab < GUI::numTabs; ++tab)
        {
            // Beside the caption, at the tab bar's middle row.
            const auto button = tabButton (tab);
            // Three pixels in from the button's left edge stays clear of the caption text.
            const auto colour = image.getPixelAt (button.getX() + 3, button.getCentreY());
            // The expected blue is blended over lightBlack in case it is translucent; a tolerance
            // of 8 allows for the blending.
            const auto blue = near (colour, over (vexalColours::lightBlack, vexalColours::blue), 8);

            EXPECT_EQ (blue, tab == open) << "tab " << tab << " with tab " << open << " open: " << describe (colour);
        }

        // The open tab's button sits at the tab component's top (y 66) and is as high as the
        // 25-pixel tab bar.
        EXPECT_EQ (tabButton (open).getY(), 66);
        EXPECT_EQ (tabButton (open).getHeight(), 25);
    }
}

TEST_F (EditorPicture, BypassOverlayCoversTheTabAreaExactlyWhileBypassed)
{
    const auto page = vexalColours::lightBlack;
    const auto overlaid = over (page, vexalColours::transBlueGrey);

    // Going false, true, false checks that the overlay appears and also that it goes away again.
    for (const auto bypassed : { false, true, false })
    {
        // The first pass needs no click, because the button starts engaged.
        if (bypassButton().getToggleState() != bypassed)
        {
            // A click flashes the button until it has been drawn; the picture is taken after that.
            bypassButton().triggerClick();

            ASSERT_TRUE (waitFor ("the flash of the click to end once the button is drawn",
                                  [&]
                                  {
                                      // The editor is not on the screen, so this snapshot is what
                                      // paints the button while the test waits.
                                      bypassButton().createComponentSnapshot (bypassButton().getLocalBounds());
                                      return bypassButton().getToggleState() == bypassed && ! bypassButton().isDown();
                                  }));
        }

        ASSERT_EQ (bypassButton().getToggleState(), bypassed);
        EXPECT_EQ (processor->bypassFlag.get(), bypassed) << "the click reaches the processor";
        EXPECT_EQ ((bool) state().getProperty (IDs::bypassToggle), bypassed);

        const auto image = picture();

        // Only probes expected to show page colour are checked; the tab-bar probe at (900, 70) is
        // left out.
        for (const auto& p : { tabAreaProbes[1], tabAreaProbes[0], tabAreaProbes[2] })
        {
            const auto found = image.getPixelAt (p.x, p.y);
            EXPECT_TRUE (near (found, bypassed ? overlaid : page)) << p.what << ": " << describe (found);
        }

        // The background stays dark grey while bypassed, which shows that the overlay does not
        // spread past the tab area.
        for (const auto& p : outsideProbes)
            EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), vexalColours::darkGrey)) << p.what;

        // The button itself: blue while engaged, lightBlack while bypassed.
        const auto button = image.getPixelAt (891, 26);
        EXPECT_TRUE (
            near (button, bypassed ? vexalColours::lightBlack : over (vexalColours::darkGrey, vexalColours::blue)))
            << describe (button);
    }
}

TEST_F (EditorPicture, TitleIsWhiteThenBlue)
{
    const auto font = getRoboto().withPointHeight (22.0f);
    // The title starts at the title menu's x of 17; each strip ends at the rounded-up width of its
    // text in Roboto at 22 points.
    const auto whiteEnd = 17 + (int) std::ceil (font.getStringWidthFloat ("Tolvarine"));
    const auto blueEnd = whiteEnd + (int) std::ceil (font.getStringWidthFloat ("R2v"));
    const auto blueOnGrey = over (vexalColours::darkGrey, vexalColours::blue);

    const auto image = picture();
    int white[2] = {}, blue[2] = {}; // in the first strip, in the second

    // Rows 5 to 42 span the title menu's 38-pixel height.
    for (int y = 5; y < 43; ++y)
        for (int x = 17; x < blueEnd; ++x)
        {
            const auto strip = x < whiteEnd ? 0 : 1;
            white[strip] += near (image.getPixelAt (x, y), juce::Colours::white, 10) ? 1 : 0;
            blue[strip] += near (image.getPixelAt (x, y), blueOnGrey, 10) ? 1 : 0;
        }

    // Each strip must hold only its own colour, with enough pixels to rule out a stray match.
    EXPECT_GT (white[0], 40);
    EXPECT_EQ (blue[0], 0);
    EXPECT_GT (blue[1], 20);
    EXPECT_EQ (white[1], 0);

    // The arrow after the title, blue, in the middle of what the text leaves.
    const auto arrowX = (blueEnd + 202) / 2;
    EXPECT_TRUE (near (image.getPixelAt (arrowX, 25), blueOnGrey, 10)) << describe (image.getPixelAt (arrowX, 25));
}

TEST_F (EditorPicture, LogoAndVersionTextSitWhereTheLayoutPutsThem)
{
    const auto image = picture();
    const auto logoWidth = getRoboto().withPointHeight (22.0f).getStringWidthFloat ("R2v");
    // The logo's right edge is at x 868, 20 pixels left of the bypass button, in the header's
    // 38-pixel row from y 7; rounding outward keeps every partly covered pixel.
    const auto logo = juce::Rectangle<float> (868.0f - logoWidth, 7.0f, logoWidth, 38.0f).getSmallestIntegerContainer();

    const auto count = [&image] (juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += near (image.getPixelAt (x, y), colour, 12) ? 1 : 0;

        return n;
    };

    EXPECT_GT (count (logo, juce::Colours::white), 100) << "white logo";
    // A strip 5 pixels wide, starting two pixels past the logo, checks that the logo ends where
    // expected.
    EXPECT_EQ (count (logo.withX (logo.getRight() + 2).withWidth (5), juce::Colours::white), 0) << "nothing beside it";
    // The version text lies below the tab area, which ends at y 674, in a box 150 wide from x 30.
    EXPECT_GT (count ({ 30, 680, 150, 30 }, vexalColours::brightGrey), 50) << "version text";
    EXPECT_EQ (count ({ 0, 680, 28, 30 }, vexalColours::brightGrey), 0) << "the text starts at x 30";
}

/*
 * Tests the about box opened from the title menu. Choosing its item must open a modal window with
 * a version label and a link, and Escape must hide that window. A second opening must replace the
 * first window, and the title row must paint white, then blue, then white on one centred line.
 * Destroying the editor while the box is open must leave no desktop component, top-level window or
 * modal behind. The fixture opens the editor before each test, chooseAbout drives the menu, and
 * findWindow and findPanel locate the box by type.
 */
#include "EditorTestSupport.h"

using namespace editor_testing;

namespace
{
class AboutBox : public EditorFixture
{
protected:
    void SetUp() override { openEditor(); }

    void chooseAbout()
    {
        // Selecting synchronously runs the menu's change handler inside this call; the pump then
        // lets queued messages run before the test looks for the window.
        titleMenu().getComboBox()->setSelectedId (VexalTitleMenu::aboutItemId, juce::sendNotificationSync);
        pump (20);
    }

    // Returns the first AboutAlertWindow on the desktop, or nullptr when none is open.
    static AboutAlertWindow* findWindow()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<AboutAlertWindow*> (desktop.getComponent (i)))
                return window;

        return nullptr;
    }

    static VexalAbout* findPanel (AboutAlertWindow& window)
    {
        for (auto* child : window.getChildren())
            if (auto* panel = dynamic_cast<VexalAbout*> (child))
                return panel;

        return nullptr;
    }
};
} // namespace

TEST_F (AboutBox, TitleMenuOpensItEveryTime)
{
    chooseAbout();
    // A SafePointer clears itself when its window is deleted, which is how the test later sees
    // that the second opening destroyed this window.
    const juce::Component::SafePointer<AboutAlertWindow> first (findWindow());
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isVisible());
    EXPECT_TRUE (first->isCurrentlyModal());
    EXPECT_EQ (first->getName(), "DirevezuzU2v by Vexal Audio");
    // The menu resets to id 0, so selecting the About id again still counts as a change.
    EXPECT_EQ (titleMenu().getComboBox()->getSelectedId(), 0) << "the menu keeps no selection";

    auto* panel = findPanel (*first);
    ASSERT_NE (panel, nullptr);
    // The panel's component list is expected to hold the version label first and the link button
    // second.
    auto* version = dynamic_cast<juce::Label*> (panel->getComps()[0]);
    auto* link = dynamic_cast<juce::HyperlinkButton*> (panel->getComps()[1]);
    ASSERT_TRUE (version != nullptr && link != nullptr);
#if defined(__x86_64__)
    EXPECT_EQ (version->getText(), "Version 1.0.6 Intel");
#elif defined(__aarch64__)
    EXPECT_EQ (version->getText(), "Version 1.0.6 ARM");
#else
    EXPECT_EQ (version->getText(), "Version 1.0.6");
#endif
    EXPECT_EQ (link->getURL().toString (false), "https://vexal.audio");
    EXPECT_EQ (link->getButtonText(), "https://vexal.audio");

    // Escape closes it like "Ok"; the window is kept until the next opening replaces it.
    EXPECT_TRUE (static_cast<juce::Component&> (*first).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pump();
    ASSERT_NE (first, nullptr);
    EXPECT_FALSE (first->isVisible());
    EXPECT_FALSE (first->isCurrentlyModal());

    chooseAbout();
    EXPECT_EQ (first, nullptr) << "the earlier window is gone";
    ASSERT_NE (findWindow(), nullptr);
    EXPECT_TRUE (findWindow()->isVisible());
    EXPECT_TRUE (findWindow()->isCurrentlyModal());
}

TEST_F (AboutBox, TitleIsOneCentredLineInThreeColours)
{
    chooseAbout();
    auto* window = findWindow();
    ASSERT_NE (window, nullptr);

    const auto image = window->createComponentSnapshot (window->getLocalBounds());
    // The title's blue is compared as it appears laid over the dark grey background.
    const auto blue = over (vexalColours::darkGrey, vexalColours::blue);

    // Along the title's rows, inside the blue outline: white, then blue, then white again.
    int firstWhite = -1, lastWhite = -1, firstBlue = -1, lastBlue = -1, titleTop = -1, titleBottom = -1;

    // Rows 25 to 59 hold the title, and a 3 px inset on each side skips the window's blue outline.
    for (int y = 25; y < 60; ++y)
        for (int x = 3; x < image.getWidth() - 3; ++x)
        {
            const auto colour = image.getPixelAt (x, y);
            const auto isWhite = near (colour, juce::Colours::white, 10);
            const auto isBlue = near (colour, blue, 10);

            if (isWhite)
            {
                firstWhite = firstWhite < 0 ? x : juce::jmin (firstWhite, x);
                lastWhite = juce::jmax (lastWhite, x);
            }

            if (isBlue)
            {
                firstBlue = firstBlue < 0 ? x : juce::jmin (firstBlue, x);
                lastBlue = juce::jmax (lastBlue, x);
            }

            if (isWhite || isBlue)
            {
                titleTop = titleTop < 0 ? y : titleTop;
                titleBottom = y;
            }
        }

    ASSERT_GE (firstBlue, 0);
    EXPECT_LT (firstWhite, firstBlue);
    EXPECT_GT (lastWhite, lastBlue);
    // The middle of the white extent must lie within 12 px of the image's centre.
    EXPECT_NEAR ((firstWhite + lastWhite) / 2.0, image.getWidth() / 2.0, 12.0) << "centred";
    EXPECT_LT (titleBottom - titleTop, 25) << "one line";
}

TEST_F (AboutBox, ClosingTheEditorWhileItIsOpenLeavesNothingBehind)
{
    // These counts are taken before opening, so any window or component left over afterwards shows
    // as a difference.
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    const auto topLevelWindows = juce::TopLevelWindow::getNumTopLevelWindows();

    chooseAbout();
    ASSERT_NE (findWindow(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents + 1);

    // Destroying the editor while the modal box is still open is the case under test.
    editor.reset();
    pump (100); // the cancelled box's callback runs now, after the editor is gone

    EXPECT_EQ (findWindow(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), topLevelWindows);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

/*
 * Checks the plugin editor's geometry, its opening size and tab, and its tab shortcuts, each time
 * on a new editor opened from the fixture's processor. The tests read component bounds and the tab
 * in view, then compare them with the sizeRatio and selectedTab properties that the editor reads
 * from, and writes back to, the processor's state tree. Tests that open several editors reset each
 * one before seeding the state for the next case, so every case reads freshly seeded properties.
 */
#include "EditorTestSupport.h"

#include <cmath>
#include <limits>

using namespace editor_testing;

namespace
{
class EditorLayout : public EditorFixture
{
};

struct SizeCase
{
    const char* what;
    juce::var stored; // void: the property is missing
    // Width is 1000 times the ratio; for 0.75 that is 750, and 0.75 × 710 = 532.5 is truncated to
    // 532.
    int width, height;
    // The ratio the state holds once the editor is open, so a limited or rejected value is written
    // back as the one in use.
    double storedAfterwards;
};

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The height is the width's share of 710, truncated; a project's value outside 0.75 to 1.25 is
// limited to it, and one that is no finite number opens the editor at its normal size.
const SizeCase sizeCases[] = {
    { "1.0", 1.0, 1000, 710, 1.0 },
    { "0.75", 0.75, 750, 532, 0.75 },
    { "1.25", 1.25, 1250, 887, 1.25 },
    { "0.5", 0.5, 750, 532, 0.75 },
    { "2.0", 2.0, 1250, 887, 1.25 },
    { "NaN", nan, 1000, 710, 1.0 },
    { "inf", inf, 1000, 710, 1.0 },
    { "-inf", -inf, 1000, 710, 1.0 },
    { "missing", juce::var(), 1000, 710, 1.0 },
    { "text 0.8 (a restored project)", "0.8", 800, 568, 0.8 },
    { "text nan", "nan", 1000, 710, 1.0 },
    { "text that is no number", "large", 1000, 710, 1.0 },
};
} // namespace

TEST_F (EditorLayout, CreateEditorMakesThePluginsOwnEditor)
{
    openEditor();
    // The cast checks that the editor is the plugin's own type, not just some
    // AudioProcessorEditor.
    EXPECT_NE (dynamic_cast<DirevezuzU2vAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorLayout, HeaderAndTabAreaAtNormalSize)
{
    openEditor();

    struct BoundsCase
    {
        const char* what;
        juce::Component* component;
        juce::Rectangle<int> expected;
    };

    // At ratio 1.0, in the coordinates of the parent of each component; the tab component ends at
    // y 674 and x 995.
    const BoundsCase cases[] = {
        { "main component", &gui(), { 0, 0, 1000, 710 } },
        { "title menu", &titleMenu(), { 17, 5, 185, 38 } },
        { "preset bar slot", &presetBar(), { 484, 7, 325, 38 } },
        { "bypass button", &bypassButton(), { 888, 7, 95, 38 } },
        { "tab component", &tabs(), { 5, 66, 990, 608 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.expected) << c.what;

    EXPECT_EQ (tabs().getTabBarDepth(), 25);

    // Every page is laid out in what the tab bar leaves, whatever size it was built with.
    for (int tab = 0; tab < GUI::numTabs; ++tab)
    {
        tabs().setCurrentTabIndex (tab);
        auto* page = tabs().getCurrentContentComponent();
        ASSERT_NE (page, nullptr);
        // The page fills the tab component below the 25-pixel tab bar: 608 - 25 = 583 high, at y
        // 25.
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 25, 990, 583)) << "tab " << tab;
        EXPECT_EQ (page->getParentComponent(), &tabs()) << "tab " << tab;
    }
}

TEST_F (EditorLayout, OpensAtTheStoredSizeWithinItsLimits)
{
    for (const auto& c : sizeCases)
    {
        // The missing case removes the property altogether rather than storing a void value.
        if (c.stored.isVoid())
            state().removeProperty (IDs::sizeRatio, nullptr);
        else
            state().setProperty (IDs::sizeRatio, c.stored, nullptr);

        openEditor();
        EXPECT_EQ (editor->getWidth(), c.width) << c.what;
        EXPECT_EQ (editor->getHeight(), c.height) << c.what;
        EXPECT_NEAR ((double) state().getProperty (IDs::sizeRatio), c.storedAfterwards, 1.0e-6) << c.what;
        // Closing the editor makes the next openEditor build a new one, which reads the newly
        // seeded property.
        editor.reset();
    }
}

TEST_F (EditorLayout, ResizingScalesTheWholeLayoutAndStoresTheRatio)
{
    openEditor();

    for (const auto width : { 750, 1250, 1000 })
    {
        // The requested height of 100 is overridden: the constrainer keeps the aspect ratio, so
        // 750 wide gives about 532.
        editor->setBoundsConstrained ({ 0, 0, width, 100 });
        const auto scale = (float) width / 1000.0f;

        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_NEAR (editor->getHeight(), width * 0.71, 1.0) << "the aspect ratio is kept";
        EXPECT_NEAR ((double) state().getProperty (IDs::sizeRatio), scale, 1.0e-6);
        // Scaling happens between the editor and the main component, whose own layout stays at
        // 1000 × 710.
        EXPECT_EQ (gui().getWidth(), 1000) << "the layout itself never changes";

        // The bypass button's far corner lands where the scale puts it.
        const auto corner = editor->getLocalArea (&gui(), bypassButton().getBounds()).getBottomRight();
        // The button's bottom-right corner is (888 + 95, 7 + 38) = (983, 45); at width 750 it maps
        // to about (737, 34).
        EXPECT_NEAR (corner.x, 983 * scale, 1.0);
        EXPECT_NEAR (corner.y, 45 * scale, 1.0);
    }

    // Far outside the limits, the constrainer keeps the editor within them.
    editor->setBoundsConstrained ({ 0, 0, 300, 200 });
    // 300 is below the 0.75 limit, so the width becomes 750; 3000 is above 1.25, so it becomes
    // 1250.
    EXPECT_EQ (editor->getWidth(), 750);
    editor->setBoundsConstrained ({ 0, 0, 3000, 2000 });
    EXPECT_EQ (editor->getWidth(), 1250);
}

TEST_F (EditorLayout, ControlOneAndTwoOpenTheFirstTwoTabs)
{
    openEditor();

    struct KeyCase
    {
        const char* what;
        juce::KeyPress key;
        bool consumed;
        int tabAfterwards;
    };

    // In JUCE, commandModifier is Ctrl on Windows and Linux and Cmd on macOS.
    const auto ctrl = juce::ModifierKeys::commandModifier;

    // Each case starts on the Codec tab, which has no shortcut of its own.
    const KeyCase cases[] = {
        { "Ctrl+1", juce::KeyPress ('1', ctrl, 0), true, 0 },
        { "Ctrl+2", juce::KeyPress ('2', ctrl, 0), true, 1 },
        { "Ctrl+3", juce::KeyPress ('3', ctrl, 0), false, 2 },
        { "1 alone", juce::KeyPress ('1', 0, 0), false, 2 },
        { "Shift+2", juce::KeyPress ('2', juce::ModifierKeys::shiftModifier, 0), false, 2 },
    };

    for (const auto& c : cases)
    {
        // Starting on tab 2 makes a handled key show as a change, while an ignored key leaves tab
        // 2 in view.
        tabs().setCurrentTabIndex (2);
        EXPECT_EQ (editor->keyPressed (c.key), c.consumed) << c.what;
        EXPECT_EQ (tabs().getCurrentTabIndex(), c.tabAfterwards) << c.what;
        // The selectedTab property follows the tab in view, including after a shortcut.
        EXPECT_EQ ((int) state().getProperty (IDs::selectedTab), c.tabAfterwards) << c.what;
    }
}

TEST_F (EditorLayout, OpensOnTheStoredTabAndAFirstTabForOneThatDoesNotExist)
{
    // Each pair holds a stored value and the tab expected; the text "2" opens tab 2, while 7, -1
    // and "x" open tab 0.
    const std::pair<juce::var, int> cases[] = { { 1, 1 }, { 2, 2 }, { "2", 2 }, { 7, 0 }, { -1, 0 }, { "x", 0 } };

    for (const auto& [stored, expected] : cases)
    {
        state().setProperty (IDs::selectedTab, stored, nullptr);
        openEditor();
        EXPECT_EQ (tabs().getCurrentTabIndex(), expected) << stored.toString();
        editor.reset();
    }
}

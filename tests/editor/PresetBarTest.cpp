/*
 * Exercises the preset bar over a preset manager with GoogleTest. The PresetBar fixture owns a
 * PresetManagerComponent on a scratch preset folder, and each test drives it in one of two ways.
 * Some call it directly: building the popup menu model, calling the save and load completions, or
 * painting snapshots. Others, in PresetBarOnScreen and PresetBarDialogs, put it in a real window
 * and move and click the pointer with xdotool. Helpers in the unnamed namespaces turn menus into
 * comparable Entry lists, find desktop windows and child components by type, and count pixels of
 * an exact colour. PresetBarFolder points PATH at a scratch bin folder, so opening the presets
 * folder runs a script the test writes.
 */
#include "EditorTestSupport.h"
#include "GUI/Components/PresetManagerComponent.h"
#include "MeterTestSupport.h"
#include "PresetTestSupport.h"
#include "Utilities/FileBrowser.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <set>
#include <unistd.h>

// The preset bar: its layout, its menu walked as a model, the dialog completions, the pictures it
// paints, and, on the private X server, real presses, real dialogs and real menus.

namespace
{
using editor_testing::deliverQueuedMessages;
using editor_testing::pump;
using editor_testing::pumpUntil;
using editor_testing::waitFor;
using editor_testing::waitForTimerTicks;

// Exact ARGB values the bar and its menus paint; pixel checks compare against them either through
// colourNear or by exact match in countPixels.
constexpr juce::uint32 lightBlack = 0xff2d2d2d;
constexpr juce::uint32 brightGrey = 0xffb9b9be;
constexpr juce::uint32 softblack = 0xff13161a;
constexpr juce::uint32 white = 0xffffffff;
constexpr juce::uint32 softblackHighlighted = 0xff101316; // softblack darkened by 0.15

// 1a868686 over an opaque colour, worked out by hand: each channel moves 26/255 of the way to 0x86.
juce::uint32 hoverTintOver (juce::uint32 background)
{
    // Rounds each channel to the nearest integer: for lightBlack's 0x2d (45), 45 + (134 - 45) * 26
    // / 255 = 54.07, so 54, giving the 0xff363636 the hover test asserts.
    const auto channel = [] (juce::uint32 c)
    {
        const auto from = static_cast<double> (c);
        return static_cast<juce::uint32> (std::lround (from + (134.0 - from) * 26.0 / 255.0));
    };
    // Splits the background into its three 8-bit channels; the input's alpha is ignored and the
    // result is always fully opaque.
    const auto r = channel ((background >> 16) & 0xff), g = channel ((background >> 8) & 0xff),
               b = channel (background & 0xff);
    return 0xff000000u | r << 16 | g << 8 | b;
}

// Colours from the software renderer may differ from hand-worked blends in the last bit.
::testing::AssertionResult colourNear (juce::Colour actual, juce::uint32 expected, int tolerance = 1)
{
    // Turns the packed ARGB into a Colour for the meter helper; the default tolerance of one
    // absorbs rounding, and callers pass zero to demand an exact match.
    return meter_test::colourNear (actual, juce::Colour (expected), tolerance);
}

// Counts pixels whose packed ARGB equals argb exactly, so antialiased edge pixels with slightly
// different values are not counted; that is why callers check lower bounds such as more than 10.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getARGB() == argb ? 1 : 0;

    return count;
}

// Collects the visible top-level desktop components that dynamic_cast to T, in desktop order; a
// window still on the desktop but hidden does not count.
template <typename T>
std::vector<T*> desktopWindowsOfType()
{
    std::vector<T*> found;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<T*> (desktop.getComponent (i)); window != nullptr && window->isVisible())
            found.push_back (window);

    return found;
}

// The framework's popup menus are desktop windows of their own, each named "menu".
std::vector<juce::Component*> openMenus()
{
    std::vector<juce::Component*> menus;

    // A main menu with an open submenu therefore counts as two.
    for (auto* window : desktopWindowsOfType<juce::Component>())
        if (window->getName() == "menu")
            menus.push_back (window);

    return menus;
}

// Depth-first: each child is tested before its own subtree, and the first match in that order
// wins; root itself is never tested, and nullptr comes back when nothing under it matches.
template <typename T>
T* findChild (
    juce::Component& root, const std::function<bool (T&)>& matches = [] (T&) { return true; })
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<T*> (child); typed != nullptr && matches (*typed))
            return typed;

        if (auto* found = findChild<T> (*child, matches))
            return found;
    }

    return nullptr;
}

juce::TextButton* findButton (juce::Component& root, const juce::String& text)
{
    // Matches the visible button text exactly, which is how the dialogs' Save, Open and Cancel
    // buttons are found.
    return findChild<juce::TextButton> (root, [text] (juce::TextButton& b) { return b.getButtonText() == text; });
}

// One menu entry as the user sees it.
struct Entry
{
    // Text as shown; empty for separators, which the stream operator prints as four dashes.
    std::string text;
    bool enabled;
    bool ticked;
    bool separator;
    // True when the item carries a submenu, whatever that submenu holds.
    bool submenu;

    // All five fields take part, so a wrong tick or enabled state fails the vector comparison, and
    // operator<< lets GoogleTest print both vectors on failure.
    bool operator== (const Entry& other) const
    {
        return text == other.text && enabled == other.enabled && ticked == other.ticked && separator == other.separator
               && submenu == other.submenu;
    }

    friend std::ostream& operator<< (std::ostream& os, const Entry& e)
    {
        return os << (e.separator ? "----" : e.text) << (e.enabled ? "" : " (disabled)")
                  << (e.ticked ? " (ticked)" : "") << (e.submenu ? " >" : "");
    }
};

// An enabled plain item, neither separator nor submenu, optionally ticked.
Entry item (const std::string& text, bool ticked = false) { return { text, true, ticked, false, false }; }
// Enabled, to match how the menu iterator reports separators.
const Entry separator { "", true, false, true, false };

std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;

    // Iterates the top level only: a submenu appears as one entry with submenu set, so each level
    // is compared separately through submenuOf.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        entries.push_back ({ i.text.toStdString(), i.isEnabled, i.isTicked, i.isSeparator, i.subMenu != nullptr });
    }

    return entries;
}

juce::PopupMenu::Item* findItem (juce::PopupMenu& menu, const juce::String& text)
{
    // The second iterator argument makes the search descend into submenus, so factory and user
    // items are found from the top-level model. The pointer points into menu and is valid only
    // while menu lives unchanged.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();

    return nullptr;
}

const juce::PopupMenu* submenuOf (juce::PopupMenu& menu, const juce::String& text)
{
    auto* found = findItem (menu, text);
    // Yields nullptr both when no item has that text and when the item found has no submenu.
    return found != nullptr ? found->subMenu.get() : nullptr;
}

std::vector<Entry> factoryEntries (const std::string& ticked)
{
    std::vector<Entry> entries;

    // One plain item per name in factoryOrder, ticking the one equal to ticked; a name matching no
    // factory preset, as when a user preset is current, ticks none.
    for (const auto& name : factoryOrder)
        entries.push_back (item (name.toStdString(), name.toStdString() == ticked));

    return entries;
}

// Row indices passed to value(), setValue() and tvParamIDs to reach the LUFS target and drive
// parameters.
constexpr int lufsTargetRow = 8;
constexpr int driveRow = 0;

// Children in getComps() order.
enum Child
{
    // The enumerator values are the indices child() uses into getComps(), so this order must stay
    // that of the component.
    label,
    previous,
    next,
    menu
};
} // namespace

//==============================================================================
// A processor with its preset manager on a scratch preset folder, and a 325 x 38 bar on it, as the
// editor's header holds it.
class PresetBar : public PresetTest
{
protected:
    // Stops after a fatal failure in the base setup, leaving bar null rather than building it on a
    // manager that failed to come up.
    void SetUp() override
    {
        PresetTest::SetUp();

        if (HasFatalFailure())
            return;

        // The size the layout, paint and hover tests work out their pixel positions from.
        bar = std::make_unique<PresetManagerComponent> (manager());
        bar->setBounds (0, 0, 325, 38);
    }

    void TearDown() override
    {
        // The bar goes before the base teardown so it never outlives the manager it was built on.
        // Popup menus are separate desktop windows that may close only once messages are pumped,
        // so the wait of up to 1000 ms keeps one from leaking into the next test.
        bar.reset();
        pumpUntil ([] { return openMenus().empty(); }, 1000);
        PresetTest::TearDown();
    }

    // Indexes getComps() by the Child enumerator and dereferences the slot.
    juce::Component& child (Child which) { return *bar->getComps()[static_cast<size_t> (which)]; }
    // dynamic_cast to a reference throws std::bad_cast if the slot is not a DirectionButton, as
    // for the label.
    DirectionButton& button (Child which) { return dynamic_cast<DirectionButton&> (child (which)); }
    juce::String labelText() { return dynamic_cast<juce::Label&> (child (label)).getText(); }

    juce::File saveUserPreset (const juce::String& name)
    {
        // Saves the current state as name.tprst in the preset folder; EXPECT rather than ASSERT
        // lets the test go on and report later checks.
        const auto file = presetFolder.getChildFile (name + ".tprst");
        EXPECT_TRUE (manager().savePreset (name, file));
        return file;
    }

    // The drive a preset file holds.
    static float driveIn (const juce::File& file)
    {
        // Finds the parameter child whose id property is the drive ID and reads its stored value,
        // so the result is what was written, not the live state.
        const auto tree = PresetManager::readPresetFile (file);
        return static_cast<float> (tree.getChildWithProperty ("id", tvParamIDs[driveRow]).getProperty ("value"));
    }

    // Held by pointer so tests can destroy it early with reset() and check that menus, dialogs and
    // questions go with it.
    std::unique_ptr<PresetManagerComponent> bar;
};

//==============================================================================
namespace
{
// Expected width of each child at one bar width; all share y = 1 and height 36 inside the
// one-pixel inset.
struct LayoutCase
{
    int width;
    int menuButton, label, previous, next;
};

// Worked out by hand: area = width - 2; left part = (int) (area * 0.7), of which the menu button
// takes 37; previous and next (int) (area * 0.15) each; whatever is left stays empty at the right.
const LayoutCase layoutCases[] = {
    { 325, 37, 189, 48, 48 }, // area 323: 226 (226.1), 48 (48.45): one pixel empty
    { 433, 37, 264, 64, 64 }, // area 431: 301 (301.7), 64 (64.65): two pixels empty
    { 162, 37, 75, 24, 24 }, // area 160: 112, 24: nothing empty
    { 100, 37, 31, 14, 14 }, // area 98: 68 (68.6), 14 (14.7): two pixels empty
};
} // namespace

TEST_F (PresetBar, LaysOutTheMenuButtonNameAndArrowsFromTheLeft)
{
    for (const auto& c : layoutCases)
    {
        // An arbitrary offset shows that child bounds are relative to the bar, not to where it
        // sits.
        bar->setBounds (484, 7, c.width, 38);
        // Every child spans y 1 to 37 of the 38-pixel height, one pixel in at top and bottom.
        const auto at = [] (int x, int w) { return juce::Rectangle<int> (x, 1, w, 36); };
        SCOPED_TRACE (c.width);

        // The children run left to right from x = 1, each starting where the one before ends.
        EXPECT_EQ (child (menu).getBounds(), at (1, c.menuButton));
        EXPECT_EQ (child (label).getBounds(), at (1 + c.menuButton, c.label));
        EXPECT_EQ (child (previous).getBounds(), at (1 + c.menuButton + c.label, c.previous));
        EXPECT_EQ (child (next).getBounds(), at (1 + c.menuButton + c.label + c.previous, c.next));
    }

    // At width 325 the widths add up to 37 + 189 + 48 + 48 = 322, so from x = 1 the next arrow
    // ends at 323.
    bar->setBounds (0, 0, 325, 38);
    EXPECT_EQ (child (next).getRight(), 323) << "the pixel at 323 stays empty, 324 is the inset";
}

TEST_F (PresetBar, ArrowsPointTheirWayAndEverythingHasItsAccessibleTitle)
{
    EXPECT_EQ (button (previous).getArrowDirection(), DirectionButton::Direction::left);
    EXPECT_EQ (button (next).getArrowDirection(), DirectionButton::Direction::right);
    EXPECT_EQ (button (menu).getArrowDirection(), DirectionButton::Direction::down);

    // Each chevron: its extent, a point on its stroke and one in its notch.
    struct Chevron
    {
        DirectionButton::Direction direction;
        juce::Rectangle<float> bounds;
        juce::Point<float> on, notch;
    };

    // The down chevron's extents and points are the right chevron's with x and y swapped.
    const Chevron chevrons[] = {
        { DirectionButton::Direction::left, { 0.0f, 0.0f, 10.3049f, 16.0f }, { 1.5f, 8.0f }, { 6.0f, 8.0f } },
        { DirectionButton::Direction::right, { 0.0f, 0.0f, 10.3049f, 16.0f }, { 8.8f, 8.0f }, { 4.0f, 8.0f } },
        { DirectionButton::Direction::down, { 0.0f, 0.0f, 16.0f, 10.3049f }, { 8.0f, 8.8f }, { 8.0f, 4.0f } },
    };

    for (const auto& c : chevrons)
    {
        const auto path = DirectionButton::getChevron (c.direction);
        const auto bounds = path.getBounds();
        // Compared field by field with a 1e-4 tolerance, since the path bounds are floats.
        EXPECT_NEAR (bounds.getX(), c.bounds.getX(), 1e-4f);
        EXPECT_NEAR (bounds.getY(), c.bounds.getY(), 1e-4f);
        EXPECT_NEAR (bounds.getWidth(), c.bounds.getWidth(), 1e-4f);
        EXPECT_NEAR (bounds.getHeight(), c.bounds.getHeight(), 1e-4f);
        // A point on the stroke inside and the notch point outside shows the chevron opens the
        // right way and is not filled solid.
        EXPECT_TRUE (path.contains (c.on));
        EXPECT_FALSE (path.contains (c.notch));
    }

    // The arrow box: 10.3 x 16 (16 x 10.3 pointing down) on the button's centre, a pixel smaller
    // all round while pressed.
    const auto expectBox = [] (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
    {
        EXPECT_TRUE (actual.getTopLeft().getDistanceFrom (expected.getTopLeft()) < 1e-4f
                     && actual.getBottomRight().getDistanceFrom (expected.getBottomRight()) < 1e-4f)
            << actual.toString() << " instead of " << expected.toString();
    };
    // Centred in the 48 by 36 previous button: x = (48 - 10.3) / 2 = 18.85, y = (36 - 16) / 2 =
    // 10. The menu button is 37 wide: (37 - 16) / 2 = 10.5 and (36 - 10.3) / 2 = 12.85. Pressed,
    // each edge moves in by one, giving 11.5, 13.85 and a 14 by 8.3 box.
    expectBox (button (previous).getArrowBox (false), { 18.85f, 10.0f, 10.3f, 16.0f });
    expectBox (button (menu).getArrowBox (false), { 10.5f, 12.85f, 16.0f, 10.3f });
    expectBox (button (menu).getArrowBox (true), { 11.5f, 13.85f, 14.0f, 8.3f });

    const std::pair<juce::Component*, const char*> titles[] = {
        { &child (previous), "Previous preset" }, { &child (next), "Next preset" },
        { &child (menu), "Expand preset menu" },  { &child (label), "Current preset name label" },
        { bar.get(), "Preset Manager Dropdown" },
    };

    for (const auto& [component, title] : titles)
        EXPECT_EQ (component->getTitle(), title);

    // The bar, label and menu button group focus for accessibility without forming keyboard focus
    // traversals of their own.
    for (auto* container : { static_cast<juce::Component*> (bar.get()), &child (label), &child (menu) })
    {
        EXPECT_TRUE (container->isFocusContainer());
        EXPECT_FALSE (container->isKeyboardFocusContainer());
    }
}

//==============================================================================
TEST_F (PresetBar, MenuOffersBothPresetListsThenTheFileCommands)
{
    // The model is built without showing anything, so the test walks it as data.
    auto model = bar->getPresetMenu();

    // Two submenus, then Save and Load, then Reload and Open, separators between the groups.
    const std::vector<Entry> top { { "Default Presets", true, false, false, true },
                                   { "User Presets", true, false, false, true },
                                   separator,
                                   item ("Save preset"),
                                   item ("Load preset"),
                                   separator,
                                   item ("Reload current preset from disk"),
                                   item ("Open presets folder") };
    EXPECT_EQ (entriesOf (model), top);

    // The state starts on the default factory preset; there are no user presets yet.
    EXPECT_EQ (entriesOf (*submenuOf (model, "Default Presets")), factoryEntries ("default_-16LUFS"));
    // With no user presets the list holds one disabled placeholder that has no action.
    const std::vector<Entry> none { { "No user presets", false, false, false, false } };
    EXPECT_EQ (entriesOf (*submenuOf (model, "User Presets")), none);
    EXPECT_EQ (findItem (model, "No user presets")->action, nullptr);

    // Every item that does something can be triggered: the framework needs an ID for that, and
    // the IDs must not collide.
    std::set<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (model, true); it.next();)
    {
        const auto& i = it.getItem();

        // Separators, submenu headers and the disabled placeholder cannot be chosen, so they are
        // exempt from the ID and action checks.
        if (i.isSeparator || i.subMenu != nullptr || ! i.isEnabled)
            continue;

        EXPECT_NE (i.itemID, 0) << i.text;
        EXPECT_NE (i.action, nullptr) << i.text;
        // insert reports false for a repeated ID, which would leave two items indistinguishable
        // when the framework returns the chosen ID.
        EXPECT_TRUE (ids.insert (i.itemID).second) << i.text;
    }

    // One ID per factory preset plus four: Save, Load, Reload and Open presets folder.
    EXPECT_EQ (ids.size(), static_cast<size_t> (factoryOrder.size()) + 4);
}

TEST_F (PresetBar, MenuTicksTheCurrentPresetInItsOwnListOnly)
{
    // Saved in the reverse of the expected list order, so the list below shows its order is not
    // save order.
    saveUserPreset ("b Show");
    saveUserPreset ("A one");

    // A factory preset is current, so it is ticked in its own list and no user row is.
    ASSERT_TRUE (manager().loadDefaultPreset ("Heavy_-16LUFS"));
    auto model = bar->getPresetMenu();
    EXPECT_EQ (entriesOf (*submenuOf (model, "Default Presets")), factoryEntries ("Heavy_-16LUFS"));
    EXPECT_EQ (entriesOf (*submenuOf (model, "User Presets")),
               (std::vector<Entry> { item ("A one"), item ("b Show") }));

    ASSERT_TRUE (manager().loadPreset ("b Show"));
    // The model is a snapshot taken when built, so a fresh one is needed after the preset changes.
    model = bar->getPresetMenu();
    EXPECT_EQ (entriesOf (*submenuOf (model, "Default Presets")), factoryEntries (""));
    EXPECT_EQ (entriesOf (*submenuOf (model, "User Presets")),
               (std::vector<Entry> { item ("A one"), item ("b Show", true) }));
}

TEST_F (PresetBar, ChoosingAMenuItemDoesWhatItSays)
{
    // Evening keeps the starting drive and Morning is saved after drive is set to 32, so the two
    // files differ in drive.
    const auto userFile = saveUserPreset ("Evening");
    setValue (driveRow, 32.0f);
    saveUserPreset ("Morning");

    auto model = bar->getPresetMenu();
    // The action is invoked directly, as the framework would after the item is chosen.
    findItem (model, "Heavy_-10LUFS")->action();
    EXPECT_EQ (manager().getCurrentPreset(), "Heavy_-10LUFS");
    EXPECT_TRUE (manager().isPresetDefault());
    // The LUFS target row shows the preset's values reached the parameters, not just its name.
    EXPECT_EQ (value (lufsTargetRow), -10.0f);
    EXPECT_EQ (labelText(), "Heavy_-10LUFS");

    findItem (model, "Evening")->action();
    EXPECT_EQ (manager().getCurrentPreset(), "Evening");
    EXPECT_FALSE (manager().isPresetDefault());
    // Loading Evening moves drive away from the 32 set before Morning was saved.
    EXPECT_NE (value (driveRow), 32.0f);
    EXPECT_EQ (labelText(), "Evening");

    // Reloading discards edits made since the preset was loaded.
    const auto loaded = value (driveRow);
    setValue (driveRow, 33.0f);
    findItem (model, "Reload current preset from disk")->action();
    // loaded was read straight after loading Evening, so equality shows the file's values were
    // applied again over the 33.
    EXPECT_EQ (value (driveRow), loaded);

    // A menu whose bar is gone by the time an item's action runs does nothing.
    auto orphan = bar->getPresetMenu();
    // The model now outlives its bar; each action must notice the bar is gone, so neither a load
    // nor a save dialog follows.
    bar.reset();
    findItem (orphan, "Morning")->action();
    findItem (orphan, "Save preset")->action();
    EXPECT_EQ (manager().getCurrentPreset(), "Evening");
    // No menu or file chooser window is left on the desktop.
    EXPECT_TRUE (openMenus().empty());
    EXPECT_TRUE (desktopWindowsOfType<juce::FileChooserDialogBox>().empty());
}

TEST_F (PresetBar, ArrowsStepThroughTheFactoryListAndTheLabelFollows)
{
    // Steps run in order from default_-16LUFS, the starting preset, so each expectation depends on
    // the one before.
    const std::pair<Child, const char*> steps[] = {
        { previous, "TalkShow_Natural_-16LUFS" }, // before the first: the last
        { next, "default_-16LUFS" }, // after the last: the first
        { next, "Heavy_-10LUFS" },
        { previous, "default_-16LUFS" },
    };

    for (const auto& [arrow, expectedName] : steps)
    {
        const juce::String expected (expectedName); // a lambda cannot capture a structured binding
        // triggerClick posts the click to the message queue, so the preset is polled with
        // pumpUntil rather than checked at once.
        button (arrow).triggerClick();
        ASSERT_TRUE (pumpUntil ([&, name = expected] { return manager().getCurrentPreset() == name; })) << expected;
        EXPECT_EQ (labelText(), expected);
    }
}

TEST_F (PresetBar, LabelShowsTheCurrentPresetFromTheStartAndFollowsEveryChange)
{
    ASSERT_TRUE (manager().loadDefaultPreset ("Light_-16LUFS"));
    // A second bar built after the load shows the current name at once, with no change
    // notification.
    PresetManagerComponent another (manager());
    EXPECT_EQ (dynamic_cast<juce::Label&> (*another.getComps()[0]).getText(), "Light_-16LUFS");

    saveUserPreset ("Saved");
    EXPECT_EQ (labelText(), "Saved");

    // Calling the listener callback directly shows the label takes whatever name it is told.
    bar->currentPresetChanged ("Told");
    EXPECT_EQ (labelText(), "Told");
}

//==============================================================================
namespace
{
struct ExtensionCase
{
    // The file the dialog handed back, and the file expected on disk.
    const char* typed;
    const char* savedAs;
};

// The extension is added to whatever the user typed, never put in place of part of it.
const ExtensionCase extensionCases[] = {
    { "Mine", "Mine.tprst" },
    { "Mine.tprst", "Mine.tprst" },
    { "Show v1.2", "Show v1.2.tprst" },
    { "Loud.TPRST", "Loud.TPRST.tprst" }, // only ".tprst" is listed as a preset here
    { "it's \"ours\" $HOME", "it's \"ours\" $HOME.tprst" },
};
} // namespace

TEST_F (PresetBar, SaveCompletionAddsTheExtensionToWhateverWasTyped)
{
    for (const auto& c : extensionCases)
    {
        SCOPED_TRACE (c.typed);
        // Cleared so back() is the notification from this save alone.
        events.clear();
        // The completion a save dialog calls with the chosen file.
        bar->savePresetAs (presetFolder.getChildFile (c.typed));

        const auto file = presetFolder.getChildFile (c.savedAs);
        EXPECT_TRUE (file.existsAsFile());
        // Only the final extension is dropped, so Loud.TPRST.tprst becomes Loud.TPRST and Show
        // v1.2.tprst keeps its dot.
        EXPECT_EQ (manager().getCurrentPreset(), file.getFileNameWithoutExtension());
        EXPECT_EQ (labelText(), file.getFileNameWithoutExtension());
        EXPECT_EQ (events.back(), "test:changed:" + file.getFileNameWithoutExtension().toStdString());
        // None of these names exists yet, so no overwrite question comes up.
        EXPECT_EQ (bar->getAlertWindow(), nullptr);
    }

    // The Mine case must not leave an extensionless file behind as well.
    EXPECT_FALSE (presetFolder.getChildFile ("Mine").exists());
}

TEST_F (PresetBar, CancelledDialogsChangeNothing)
{
    const auto before = stateText();
    const auto label = labelText();

    // An empty File is what a completion receives when the user cancels.
    bar->savePresetAs (juce::File());
    bar->loadPresetFrom (juce::File());

    EXPECT_TRUE (events.empty());
    EXPECT_EQ (stateText(), before);
    EXPECT_EQ (labelText(), label);
    // Neither call writes anything into the empty preset folder.
    EXPECT_EQ (presetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (bar->getAlertWindow(), nullptr);
}

TEST_F (PresetBar, SavingOverAFileOnlyTheAddedExtensionNamesAsksFirst)
{
    const auto file = saveUserPreset ("Mine");
    // Bytes before the question, to show nothing is written until it is answered.
    const auto original = bytesOf (file);
    setValue (driveRow, 32.0f);

    // The dialog asked about "Mine", which does not exist; "Mine.tprst" does.
    const char* answers[] = { "Cancel", "Overwrite" };

    // Cancel runs first, so its no-write outcome is checked against the original file before
    // Overwrite changes it.
    for (const auto* answer : answers)
    {
        SCOPED_TRACE (answer);
        bar->savePresetAs (presetFolder.getChildFile ("Mine"));

        auto* question = bar->getAlertWindow();
        ASSERT_NE (question, nullptr);
        // Modal, with exactly the two buttons Cancel and Overwrite.
        EXPECT_TRUE (question->isCurrentlyModal());
        EXPECT_EQ (question->getNumButtons(), 2);
        EXPECT_EQ (bytesOf (file), original) << "nothing is written before the answer";

        question->triggerButtonClick (answer);
        // The answer is handled asynchronously, so each round waits for getAlertWindow to return
        // null before the next.
        ASSERT_TRUE (waitFor ("the question to close", [this] { return bar->getAlertWindow() == nullptr; }));
    }

    // Only the Overwrite round wrote, storing the drive of 32.
    EXPECT_NE (bytesOf (file), original);
    EXPECT_EQ (driveIn (file), 32.0f);

    // A name the dialog itself asked about is written at once.
    setValue (driveRow, 21.0f);
    // A name that already carries the extension counts as confirmed by the dialog, so it is
    // written with no question.
    bar->savePresetAs (file);
    EXPECT_EQ (bar->getAlertWindow(), nullptr);
    EXPECT_EQ (driveIn (file), 21.0f);

    // A question still open when the bar goes is closed with it and writes nothing.
    const auto written = bytesOf (file);
    bar->savePresetAs (presetFolder.getChildFile ("Mine"));
    ASSERT_NE (bar->getAlertWindow(), nullptr);
    bar.reset();
    // Pumping lets the alert window's asynchronous teardown run before the desktop is checked.
    pump (100);
    EXPECT_TRUE (desktopWindowsOfType<juce::AlertWindow>().empty());
    EXPECT_EQ (bytesOf (file), written);
}

TEST_F (PresetBar, LoadCompletionLoadsTheFileAndFailuresAreShown)
{
    // A preset file from outside the preset folder.
    const auto outside = scratch.getChildFile ("Outside.tprst");
    // Saved while Hi_Energy_-10LUFS is loaded, so the outside file holds a LUFS target of -10;
    // going back to the default makes that value observable only through the load.
    ASSERT_TRUE (manager().loadDefaultPreset ("Hi_Energy_-10LUFS"));
    ASSERT_TRUE (manager().savePreset ("Outside", outside));
    ASSERT_TRUE (manager().loadDefaultPreset ("default_-16LUFS"));

    bar->loadPresetFrom (outside);
    EXPECT_EQ (manager().getCurrentPreset(), "Outside");
    EXPECT_EQ (labelText(), "Outside");
    EXPECT_EQ (value (lufsTargetRow), -10.0f);
    EXPECT_EQ (bar->getAlertWindow(), nullptr);

    // Something that is not a preset leaves everything as it was and says so.
    const auto notAPreset = scratch.getChildFile ("notes.tprst");
    // Well-formed XML with the preset extension, so only the content is wrong.
    writeFile (notAPreset, "<notes/>");
    const auto before = stateText();
    events.clear();
    bar->loadPresetFrom (notAPreset);
    // State and events stay as they were, and an alert reports the failure; it is dismissed before
    // the next call.
    EXPECT_EQ (stateText(), before);
    EXPECT_TRUE (events.empty());
    ASSERT_NE (bar->getAlertWindow(), nullptr);
    bar->getAlertWindow()->triggerButtonClick ("OK");
    EXPECT_TRUE (waitFor ("the message to close", [this] { return bar->getAlertWindow() == nullptr; }));

    // So does a save that cannot be written.
    bar->savePresetAs (scratch.getChildFile ("missing folder").getChildFile ("Lost"));
    EXPECT_NE (bar->getAlertWindow(), nullptr);
    EXPECT_EQ (manager().getCurrentPreset(), "Outside");
}

//==============================================================================
namespace
{
juce::Image drawMenuItem (bool isSeparator, bool active, bool highlighted, bool ticked, bool submenu,
                          const juce::String& text)
{
    // A fresh look-and-feel and a cleared ARGB image of one item's size, so each picture holds a
    // single item on the menu background.
    PresetManagerLookAndFeel look;
    juce::Image image (juce::Image::ARGB, PresetManagerLookAndFeel::itemWidth, PresetManagerLookAndFeel::itemHeight,
                       true);
    juce::Graphics g (image);
    look.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());
    // No shortcut text, icon or text colour is passed, so the item is drawn with the look's own
    // choices.
    look.drawPopupMenuItem (g, image.getBounds(), isSeparator, active, highlighted, ticked, submenu, text, {}, nullptr,
                            nullptr);
    return image;
}
} // namespace

TEST_F (PresetBar, PaintsALightBlackBodyWithGreyArrows)
{
    // The bar is rendered alone, so coordinates are its own 325 by 38.
    const auto picture = meter_test::snapshot (*bar);
    meter_test::savePicture (picture, "bar");

    struct Probe
    {
        int x, y;
        juce::uint32 colour;
    };

    // A colour of 0 is fully transparent, the unpainted outer ring. x = 323 lies past the next
    // arrow's right edge yet inside the body.
    const Probe probes[] = {
        { 0, 0, 0 },          { 324, 19, 0 },          { 160, 37, 0 }, // the one-pixel inset stays clear
        { 1, 1, lightBlack }, { 323, 19, lightBlack }, // the empty pixel is still body
        { 3, 3, lightBlack }, { 220, 19, lightBlack }, { 120, 5, lightBlack }, { 250, 33, lightBlack },
    };

    for (const auto& p : probes)
        EXPECT_TRUE (colourNear (picture.getPixelAt (p.x, p.y), p.colour)) << p.x << ", " << p.y;

    for (const auto which : { previous, next, menu })
    {
        // Each arrow box is moved from button to bar coordinates; more than 10 exact brightGrey
        // pixels means an arrow is drawn there, allowing for antialiased edges.
        const auto box = button (which).getArrowBox (false).getSmallestIntegerContainer() + child (which).getPosition();
        EXPECT_GT (countPixels (picture, box, brightGrey), 10) << which;
    }

    // White appears only on hover, and the pointer is nowhere near.
    EXPECT_EQ (countPixels (picture, picture.getBounds(), white), 0);
}

TEST (PresetMenuLook, ItemsAreDarkWithGreyTextAndTicksShowAsABackground)
{
    struct Case
    {
        const char* what;
        bool active, highlighted, ticked;
        juce::uint32 fill;
    };

    // Ticking wins over highlighting: a ticked row stays softblack highlighted or not, and a
    // disabled row ignores the highlight.
    const Case cases[] = {
        { "plain", true, false, false, lightBlack },
        { "ticked", true, false, true, softblack },
        { "highlighted", true, true, false, softblackHighlighted },
        { "highlighted and ticked", true, true, true, softblack },
        { "highlighted but disabled", false, true, false, lightBlack },
    };

    for (const auto& c : cases)
    {
        const auto picture = drawMenuItem (false, c.active, c.highlighted, c.ticked, false, "Heavy_-16LUFS");
        meter_test::savePicture (picture, juce::String ("menu item ") + c.what);
        SCOPED_TRACE (c.what);

        // Zero tolerance, since the fills are exact colours; (243, 23) is the last pixel inside
        // the one-pixel border of a 245 by 25 item.
        EXPECT_TRUE (colourNear (picture.getPixelAt (1, 1), c.fill, 0));
        EXPECT_TRUE (colourNear (picture.getPixelAt (243, 23), c.fill, 0));
        EXPECT_TRUE (colourNear (picture.getPixelAt (0, 0), lightBlack, 0)) << "the item is filled one pixel in";
        // No tick mark in the margin, and the text in brightGrey, enabled or not.
        EXPECT_EQ (countPixels (picture, { 1, 1, 13, 23 }, c.fill), 13 * 23);
        EXPECT_GT (countPixels (picture, { 14, 1, 120, 23 }, brightGrey), 5);
    }

    // A separator: one brightGrey row halfway down, five pixels in from either side.
    const auto line = drawMenuItem (true, true, false, false, false, {});
    meter_test::savePicture (line, "menu separator");
    // Row 12 is halfway down the 25-pixel item, and 235 = 245 - 2 * 5; the second count shows no
    // other pixel is brightGrey.
    EXPECT_EQ (countPixels (line, { 5, 12, 235, 1 }, brightGrey), 235);
    EXPECT_EQ (countPixels (line, line.getBounds(), brightGrey), 235);

    // A submenu item carries an arrow at its right; a plain one has nothing there.
    const auto withArrow = drawMenuItem (false, true, false, false, true, {});
    const auto without = drawMenuItem (false, true, false, false, false, {});
    // The right 45 columns hold some lightBlack and at least 10 pixels of something else, the
    // submenu arrow.
    EXPECT_GT (countPixels (withArrow, { 200, 0, 45, 25 }, lightBlack), 0);
    EXPECT_LT (countPixels (withArrow, { 200, 0, 45, 25 }, lightBlack), 45 * 25 - 10);
    // With empty text and no arrow the whole 245 by 25 item is lightBlack.
    EXPECT_EQ (countPixels (without, without.getBounds(), lightBlack), 245 * 25);

    PresetManagerLookAndFeel look;
    for (const auto isSeparator : { false, true })
    {
        int width = 0, height = 0;
        // The size is 245 by 25 whatever the text, the separator flag or the standard height of
        // 17.
        look.getIdealPopupMenuItemSize ("A much longer preset name than usual", isSeparator, 17, width, height);
        EXPECT_EQ (width, 245);
        EXPECT_EQ (height, 25);
    }
}

//==============================================================================
// The bar in a window on the private X server, pressed with real pointer events.
class PresetBarOnScreen : public PresetBar
{
protected:
    void SetUp() override
    {
        PresetBar::SetUp();

        if (HasFatalFailure())
            return;

        // xdotool moves the real X pointer; without it none of these tests can press anything.
        ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "scripts/setup.sh installs xdotool";

        // The window sits at (200, 200), 400 by 60, with the bar at (20, 10) inside it, offsets
        // that onScreen adds up.
        window.setBounds (windowPosition.x, windowPosition.y, 400, 60);
        window.setOpaque (true);
        window.addAndMakeVisible (*bar);
        bar->setBounds (20, 10, 325, 38);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        // Parks the pointer in the screen corner so no hover is active when the window appears.
        movePointer ({ 0, 0 });
        ASSERT_TRUE (
            waitFor ("the window to show", [this] { return window.isShowing() && window.getPeer() != nullptr; }));
        pump (300);
        // Menus close when the process loses the foreground, so the window must have the focus.
        window.toFront (true);
        ASSERT_TRUE (waitFor ("the window to take the focus", [] { return juce::Process::isForegroundProcess(); }));
    }

    void TearDown() override
    {
        // Menus are dismissed before the bar goes, so none outlives the bar that opened it.
        juce::PopupMenu::dismissAllActiveMenus();
        bar.reset();
        pump (100);
        PresetBar::TearDown();
    }

    // Screen position of a point of the bar.
    juce::Point<int> onScreen (juce::Point<int> inBar) const
    {
        // The label point (100, 19), for example, becomes (320, 229) on screen.
        return windowPosition + juce::Point<int> (20, 10) + inBar;
    }

    static void xdotool (const juce::StringArray& arguments)
    {
        // Runs xdotool with each argument as its own word, waits up to five seconds and requires
        // exit code 0. A failed ASSERT here only leaves this helper, though GoogleTest still marks
        // the test failed.
        juce::ChildProcess tool;
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        ASSERT_TRUE (tool.start (command));
        ASSERT_TRUE (tool.waitForProcessToFinish (5000));
        EXPECT_EQ (tool.getExitCode(), 0u);
    }

    void movePointer (juce::Point<int> screen)
    {
        xdotool ({ "mousemove", juce::String (screen.x), juce::String (screen.y) });
        // 150 ms of pumping lets the X pointer motion reach the components before the caller looks
        // at hover or presses.
        pump (150);
    }

    void pressAt (juce::Point<int> inBar)
    {
        movePointer (onScreen (inBar));
        // Button 1 is the left button; a click is a press and release at the pointer.
        xdotool ({ "click", "1" });
    }

    void closeMenus()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // Waits on both the desktop menu windows and the bar's own flag, so the next press does
        // not find a menu still counted as open.
        ASSERT_TRUE (waitFor ("the menus to close", [this] { return openMenus().empty() && ! bar->isMenuShowing(); }));
    }

    // An open menu follows the pointer on a timer, 20 times a second: once it has ticked, it has
    // seen what the pointer did.
    static testing::AssertionResult waitForTheMenusToLook()
    {
        // One tick every 1000 / 20 = 50 ms.
        return waitForTimerTicks (1000 / 20, "the open menu's pointer timer");
    }

    // The release that ends a press has reached the bar (and the click it makes has run) once no
    // button is down any more; then the menus look at it.
    static testing::AssertionResult waitForTheRelease()
    {
        // A failed result is returned at once, so the caller's assertion shows the release never
        // came.
        if (auto released = waitFor ("the press's release",
                                     [] { return ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); });
            ! released)
            return released;

        return waitForTheMenusToLook();
    }

    const juce::Point<int> windowPosition { 200, 200 };
    juce::Component window;
};

TEST_F (PresetBarOnScreen, APressAnywhereOnTheNameOrTheMenuButtonOpensOneMenu)
{
    // Bar coordinates: the menu button spans x 1 to 37 and the label 38 to 226, so (225, 34) is
    // near the label's bottom right corner.
    const std::pair<juce::Point<int>, const char*> presses[] = {
        { { 19, 19 }, "menu button, centre" },
        { { 2, 3 }, "menu button, corner" },
        { { 100, 19 }, "label, middle" },
        { { 225, 34 }, "label, far corner" },
    };

    for (const auto& [point, where] : presses)
    {
        SCOPED_TRACE (where);
        pressAt (point);
        ASSERT_TRUE (pumpUntil ([] { return ! openMenus().empty(); })) << "no menu opened";
        ASSERT_TRUE (waitForTheRelease()); // and the button's click that comes with it
        // Exactly one menu, so the press's opening and the click on release do not each open one.
        EXPECT_EQ (openMenus().size(), 1u);
        EXPECT_TRUE (bar->isMenuShowing());
        closeMenus();
    }

    // From the keyboard (or an accessibility client) the menu button opens it too, once.
    button (menu).triggerClick();
    ASSERT_TRUE (waitFor ("a menu to open", [] { return ! openMenus().empty(); }));
    ASSERT_TRUE (waitForTheMenusToLook());
    EXPECT_EQ (openMenus().size(), 1u);
    closeMenus();

    // The arrows step without a menu.
    pressAt ({ 250, 19 });
    ASSERT_TRUE (waitFor ("the previous preset to load",
                          [this] { return manager().getCurrentPreset() == "TalkShow_Natural_-16LUFS"; }));
    ASSERT_TRUE (waitForTheRelease());
    // No menu even once the release has been seen, so the arrow press did not reach the dropdown.
    EXPECT_TRUE (openMenus().empty());
}

TEST_F (PresetBarOnScreen, TheOpenMenuIsDrawnInTheBarsLook)
{
    ASSERT_TRUE (manager().loadDefaultPreset ("Heavy_-16LUFS"));
    pressAt ({ 100, 19 });
    ASSERT_TRUE (waitFor ("a menu to open", [] { return ! openMenus().empty(); }));
    // Only the main menu is open yet, so front() is it.
    auto* main = openMenus().front();

    // Eight items of 25 pixels, 245 wide, on lightBlack.
    auto picture = meter_test::snapshot (*main);
    meter_test::savePicture (picture, "menu open");
    EXPECT_GE (picture.getWidth(), 245);
    // Eight entries of 25 pixels each, separators included, give at least 200 pixels of height.
    EXPECT_GE (picture.getHeight(), 8 * 25);
    // More than half the area is lightBlack, and there is no white since no item is hovered.
    EXPECT_GT (countPixels (picture, picture.getBounds(), lightBlack), picture.getWidth() * picture.getHeight() / 2);
    EXPECT_EQ (countPixels (picture, picture.getBounds(), white), 0);

    // Over "Default Presets" its submenu opens, the current preset's row dark.
    const auto firstItem = main->getScreenBounds().removeFromTop (main->getHeight() / 8).getCentre();
    movePointer (firstItem);
    ASSERT_TRUE (waitFor ("the submenu to open", [] { return openMenus().size() == 2; }));
    pump (200);
    // Desktop order is not fixed, so the submenu is whichever open menu is not main.
    auto* submenu = openMenus().front() == main ? openMenus().back() : openMenus().front();
    picture = meter_test::snapshot (*submenu);
    meter_test::savePicture (picture, "menu default presets");
    EXPECT_GE (picture.getHeight(), 17 * 25);
    // A ticked row fills 243 by 23 inside its border, and its text covers part of that, so a
    // softblack count between half a row and one row means exactly one row, Heavy_-16LUFS, is
    // ticked.
    const auto oneRow = 243 * 23;
    EXPECT_GT (countPixels (picture, picture.getBounds(), softblack), oneRow / 2);
    EXPECT_LE (countPixels (picture, picture.getBounds(), softblack), oneRow);

    // Menus and bar close together.
    bar.reset();
    EXPECT_TRUE (waitFor ("the menus to close with the bar", [] { return openMenus().empty(); }));
}

TEST_F (PresetBarOnScreen, HoverTintsWhatAPressWouldOpenAndWhitensItsArrow)
{
    // lightBlack's channel 0x2d moves to 0x36, as worked in hoverTintOver.
    const auto dropdownTint = hoverTintOver (lightBlack);
    ASSERT_EQ (dropdownTint, 0xff363636u);

    // Over the name: the left part is tinted inside a two-pixel margin, the down arrow turns white.
    movePointer (onScreen ({ 120, 19 }));
    ASSERT_TRUE (waitFor ("the menu arrow to brighten", [this] { return button (menu).isArrowBrightened(); }));
    auto picture = meter_test::snapshot (*bar);
    meter_test::savePicture (picture, "bar hover name");

    // The left part spans x 1 to 226 and y 1 to 36; two pixels in, the tint covers x 3 to 224 and
    // y 3 to 34, so (2, 19) and (225, 19) just outside stay lightBlack.
    EXPECT_TRUE (colourNear (picture.getPixelAt (120, 5), dropdownTint));
    EXPECT_TRUE (colourNear (picture.getPixelAt (3, 3), dropdownTint));
    EXPECT_TRUE (colourNear (picture.getPixelAt (224, 34), dropdownTint));
    EXPECT_TRUE (colourNear (picture.getPixelAt (2, 19), lightBlack));
    EXPECT_TRUE (colourNear (picture.getPixelAt (225, 19), lightBlack));
    EXPECT_TRUE (colourNear (picture.getPixelAt (250, 33), lightBlack)) << "the arrows are not tinted";

    const auto boxOf = [this] (Child which)
    { return button (which).getArrowBox (false).getSmallestIntegerContainer() + child (which).getPosition(); };
    // Hovering the name brightens only the menu button's arrow.
    EXPECT_GT (countPixels (picture, boxOf (menu), white), 10);
    EXPECT_EQ (countPixels (picture, boxOf (previous), white), 0);
    EXPECT_EQ (countPixels (picture, boxOf (next), white), 0);

    // Over the previous button: only that button, its arrow white; the name untinted again.
    movePointer (onScreen ({ 250, 19 }));
    // Both conditions are awaited so the picture is taken only after the old hover is cleared and
    // the new one set.
    ASSERT_TRUE (waitFor ("the hover to move to the previous button",
                          [this] { return ! button (menu).isArrowBrightened() && button (previous).isOver(); }));
    picture = meter_test::snapshot (*bar);
    meter_test::savePicture (picture, "bar hover previous");

    // The previous button spans x 227 to 274, so its tint starts at 229 and x = 228 stays
    // lightBlack.
    EXPECT_TRUE (colourNear (picture.getPixelAt (250, 33), dropdownTint));
    EXPECT_TRUE (colourNear (picture.getPixelAt (228, 19), lightBlack)) << "two pixels in from the button's edge";
    EXPECT_TRUE (colourNear (picture.getPixelAt (120, 5), lightBlack));
    EXPECT_GT (countPixels (picture, boxOf (previous), white), 10);
    EXPECT_EQ (countPixels (picture, boxOf (menu), white), 0);
    EXPECT_EQ (countPixels (picture, boxOf (next), white), 0);

    // Leaving the bar clears every tint.
    movePointer ({ 0, 0 });
    ASSERT_TRUE (waitFor ("the hover to leave the bar", [this] { return ! button (previous).isOver(); }));
    picture = meter_test::snapshot (*bar);

    for (const auto& at : { juce::Point<int> { 3, 3 }, { 120, 5 }, { 250, 33 } })
        EXPECT_TRUE (colourNear (picture.getPixelAt (at.x, at.y), lightBlack)) << at.toString();
}

//==============================================================================
// The framework's own dialogs, as they come up here when no desktop dialog program is installed.
class PresetBarDialogs : public PresetBarOnScreen
{
protected:
    void SetUp() override
    {
        // The framework's own dialogs appear only when no platform dialog is available; otherwise
        // these tests would wait for windows that never come.
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "a desktop file dialog is installed; these tests drive the framework's own";

        PresetBarOnScreen::SetUp();
    }

    // Polls for a visible file chooser dialog and returns the first, or nullptr if none appears
    // before pumpUntil gives up.
    juce::FileChooserDialogBox* openDialog()
    {
        juce::FileChooserDialogBox* dialog = nullptr;
        pumpUntil (
            [&]
            {
                const auto dialogs = desktopWindowsOfType<juce::FileChooserDialogBox>();
                dialog = dialogs.empty() ? nullptr : dialogs.front();
                return dialog != nullptr;
            });
        return dialog;
    }

    static juce::FileBrowserComponent* browserOf (juce::FileChooserDialogBox& dialog)
    {
        return findChild<juce::FileBrowserComponent> (dialog);
    }

    // Types a name into the dialog and presses its button.
    void typeAndConfirm (juce::FileChooserDialogBox& dialog, const juce::String& name, const juce::String& verb)
    {
        // Sets the name as if typed, then clicks the button labelled verb; the click is posted, so
        // callers wait for its effect.
        browserOf (dialog)->setFileName (name);
        auto* confirm = findButton (dialog, verb);
        ASSERT_NE (confirm, nullptr) << verb;
        confirm->triggerClick();
    }
};

TEST_F (PresetBarDialogs, SaveDialogStartsAtTheCurrentNameAndAsksBeforeOverwriting)
{
    // The dialog opens asynchronously, which is why openDialog polls for it.
    bar->savePreset();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Enter Preset Name");
    auto* browser = browserOf (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    // The dialog starts in the preset folder on the current preset's name, without extension.
    EXPECT_EQ (browser->getSelectedFile (0), presetFolder.getChildFile ("default_-16LUFS"));
    // Suitability goes by the .tprst extension alone; these paths need not exist.
    EXPECT_TRUE (browser->isFileSuitable (juce::File ("/x/a.tprst")));
    EXPECT_FALSE (browser->isFileSuitable (juce::File ("/x/a.xml")));

    // A bare name is saved with the extension.
    typeAndConfirm (*dialog, "Typed", "Save");
    const auto file = presetFolder.getChildFile ("Typed.tprst");
    ASSERT_TRUE (waitFor ("the preset file to be written", [&] { return file.existsAsFile(); }));
    EXPECT_EQ (labelText(), "Typed");
    const auto saved = bytesOf (file);
    setValue (driveRow, 32.0f);

    // The full name of an existing file: the dialog itself asks; cancelled there, it stays open.
    bar->savePreset();
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    // The full name with extension exists, so the framework's save-mode check asks before
    // returning.
    typeAndConfirm (*dialog, "Typed.tprst", "Save");
    juce::AlertWindow* question = nullptr;
    ASSERT_TRUE (waitFor ("the dialog's question",
                          [&]
                          {
                              const auto alerts = desktopWindowsOfType<juce::AlertWindow>();
                              question = alerts.empty() ? nullptr : alerts.front();
                              return question != nullptr;
                          }));
    EXPECT_EQ (question->getName(), "File already exists");
    question->triggerButtonClick ("Cancel");
    // The question goes once its answer has been handed to the dialog.
    ASSERT_TRUE (waitFor ("the question to close", [] { return desktopWindowsOfType<juce::AlertWindow>().empty(); }));
    // Cancelling that question returns to the dialog, which is still open.
    ASSERT_FALSE (desktopWindowsOfType<juce::FileChooserDialogBox>().empty());
    findButton (*dialog, "Cancel")->triggerClick();
    ASSERT_TRUE (
        waitFor ("the dialog to close", [] { return desktopWindowsOfType<juce::FileChooserDialogBox>().empty(); }));
    // Nothing written, though drive was set to 32 after the first save.
    EXPECT_EQ (bytesOf (file), saved);

    // The bare name of an existing file: the bar asks, since the dialog could not know.
    bar->savePreset();
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    // The bare name does not exist as typed, so the dialog hands it back; the bar adds .tprst,
    // finds the file and asks.
    typeAndConfirm (*dialog, "Typed", "Save");
    ASSERT_TRUE (waitFor ("the bar's question", [this] { return bar->getAlertWindow() != nullptr; }));
    EXPECT_EQ (bytesOf (file), saved);
    bar->getAlertWindow()->triggerButtonClick ("Overwrite");
    // Overwrite rewrites the file with the drive of 32.
    ASSERT_TRUE (waitFor ("the preset file to be overwritten", [&] { return bytesOf (file) != saved; }));
    EXPECT_EQ (driveIn (file), 32.0f);
}

TEST_F (PresetBarDialogs, LoadDialogOffersPresetFilesAndLoadsTheChosenOne)
{
    // Saved while Low_-10LUFS is loaded, so loading it back shows in the LUFS target row.
    const auto outside = scratch.getChildFile ("Elsewhere.tprst");
    ASSERT_TRUE (manager().loadDefaultPreset ("Low_-10LUFS"));
    ASSERT_TRUE (manager().savePreset ("Elsewhere", outside));
    ASSERT_TRUE (manager().loadDefaultPreset ("default_-16LUFS"));

    bar->loadPreset();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Choose an existing DirevezuzU2v preset");
    auto* browser = browserOf (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_FALSE (browser->isSaveMode());
    EXPECT_TRUE (browser->isFileSuitable (outside));
    EXPECT_FALSE (browser->isFileSuitable (scratch.getChildFile ("Elsewhere.xml")));

    // With the browser rooted in the scratch folder, the typed file name resolves to the outside
    // file.
    browser->setRoot (scratch);
    typeAndConfirm (*dialog, "Elsewhere.tprst", "Open");
    ASSERT_TRUE (waitFor ("the chosen preset to load", [this] { return manager().getCurrentPreset() == "Elsewhere"; }));
    EXPECT_EQ (labelText(), "Elsewhere");
    EXPECT_EQ (value (lufsTargetRow), -10.0f);
}

TEST_F (PresetBarDialogs, ClosingTheBarWithADialogOpenClosesTheDialogAndWritesNothing)
{
    for (const auto save : { true, false })
    {
        SCOPED_TRACE (save ? "save" : "load");

        // The first round destroys the bar, so the second builds a fresh one in the same window.
        if (bar == nullptr)
        {
            bar = std::make_unique<PresetManagerComponent> (manager());
            window.addAndMakeVisible (*bar);
            bar->setBounds (20, 10, 325, 38);
        }

        save ? bar->savePreset() : bar->loadPreset();
        ASSERT_NE (openDialog(), nullptr);
        const auto before = stateText();

        bar.reset();
        EXPECT_TRUE (waitFor ("the dialog to close with the bar",
                              [] { return desktopWindowsOfType<juce::FileChooserDialogBox>().empty(); }));
        // Any completion the closed dialog posted is delivered before comparing, so a late load or
        // save would show in the state or the folder.
        ASSERT_TRUE (deliverQueuedMessages ("the closed dialog's completion"));
        EXPECT_EQ (stateText(), before);
        // The folder stays empty after both the save and the load round.
        EXPECT_EQ (presetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

//==============================================================================
namespace
{
// The children of this process, and whether any of them is a zombie.
struct Children
{
    // count holds every process whose parent is this one, zombies those among them in state Z.
    int count = 0;
    int zombies = 0;
};

Children childrenOfThisProcess()
{
    Children children;
    // This process's ID as text, compared with each parent field.
    const auto self = juce::String (getpid());

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // Only numeric directories under /proc are processes; the rest are skipped.
        if (! entry.getFileName().containsOnly ("0123456789"))
            continue;

        // "pid (name) state ppid ...": the name may hold spaces, so read from the last ')'.
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // After the last ')' the tokens are the state and then the parent ID, so fields[0] is the
        // state and fields[1] the parent; the size check skips unreadable or short stat text.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});

        if (fields.size() > 2 && fields[1] == self)
        {
            ++children.count;
            children.zombies += fields[0] == "Z" ? 1 : 0;
        }
    }

    return children;
}
} // namespace

// The preset folder in the desktop's file browser, through a stand-in for xdg-open.
class PresetBarFolder : public PresetBar
{
protected:
    void SetUp() override
    {
        PresetBar::SetUp();
        // PATH is saved because the tests replace it; an unset PATH is restored as empty.
        originalPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
        bin = scratch.getChildFile ("bin");
        // Scratch folder the tests put alone on PATH.
        ASSERT_TRUE (bin.createDirectory().wasOk());
    }

    void TearDown() override
    {
        // Later tests run with the original PATH and without the record variable.
        setenv ("PATH", originalPath.toRawUTF8(), 1);
        unsetenv ("DZ_OPENER_RECORD");
        PresetBar::TearDown();
    }

    juce::String originalPath;
    juce::File bin;
};

TEST_F (PresetBarFolder, WithoutAFileBrowserNothingHappens)
{
    // PATH holds only the empty bin folder, so no file browser program can be found.
    setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    const auto before = presetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);

    // The utility reports failure instead of starting anything, and the bar's call must leave no
    // child process or zombie behind.
    EXPECT_FALSE (Utility::showFolderInFileBrowser (presetFolder));
    bar->openPresetsFolder();

    const auto children = childrenOfThisProcess();
    EXPECT_EQ (children.count, 0);
    EXPECT_EQ (children.zombies, 0);
    EXPECT_EQ (presetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), before);
}

TEST_F (PresetBarFolder, TheFolderReachesTheFileBrowserAsOneArgumentAndNothingWaits)
{
    // A folder name that a shell would split, expand or choke on.
    const auto folder = scratch.getChildFile ("Presets with \"double\" and 'single' quotes, $HOME; `ls` & spaces");
    // Constructing the manager creates the folder, as the next assertion checks.
    PresetManager oddManager (processor->apvts, folder);
    ASSERT_TRUE (folder.isDirectory());
    PresetManagerComponent oddBar (oddManager);

    // The stand-in records its arguments, whether it still holds a descriptor of ours, and then
    // stays running for a while, as a browser started in the foreground would.
    int ours[2] = {};
    // The write end's descriptor number is written into the script, which looks for it under
    // /proc/$$/fd to tell whether the descriptor was inherited.
    ASSERT_EQ (pipe (ours), 0);
    const auto record = scratch.getChildFile ("opened");
    const auto opener = bin.getChildFile ("xdg-open");
    // The script writes to a .part file and renames it, so the test sees the record only once
    // complete; it then execs sleep 3 to keep running past the checks.
    writeFile (opener, "#!/bin/sh\n"
                       "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                       "  if [ -e /proc/$$/fd/"
                           + juce::String (ours[1])
                           + " ]; then echo inherited; else echo closed; fi; } > \"$DZ_OPENER_RECORD.part\"\n"
                             "/bin/mv \"$DZ_OPENER_RECORD.part\" \"$DZ_OPENER_RECORD\"\n"
                             "exec /bin/sleep 3\n");
    ASSERT_TRUE (opener.setExecutePermission (true));
    setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    // The record path reaches the script through the environment, so its argument count stays that
    // of the call.
    setenv ("DZ_OPENER_RECORD", record.getFullPathName().toRawUTF8(), 1);

    const auto started = std::chrono::steady_clock::now();
    oddBar.openPresetsFolder();
    // Under one second although the script runs for three, so the call does not wait for the file
    // browser to exit.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));

    ASSERT_TRUE (waitFor ("the file browser stand-in to record its arguments", [&] { return record.existsAsFile(); }));
    // One argument, the folder's full path unchanged, and closed, meaning the pipe descriptor was
    // not passed on.
    EXPECT_EQ (record.loadFileAsString(), "1\n" + folder.getFullPathName() + "\nclosed\n");

    // The opener is still running, but not as a child of the host.
    EXPECT_EQ (childrenOfThisProcess().count, 0);
    // Both pipe ends are closed here, since nothing else owns them.
    close (ours[0]);
    close (ours[1]);

    // Opening the folder created nothing inside it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

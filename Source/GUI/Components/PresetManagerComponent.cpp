/*
 * Draws the preset bar: a down-arrow menu button and the current preset name fill the left 70 %,
 * with previous and next arrow buttons after them. A press anywhere on the name or menu button
 * opens a popup menu that is rebuilt from the manager on every opening: factory and user presets,
 * then save, load, reload and open-folder actions. Each menu action, file chooser result and alert
 * answer reaches the bar through a SafePointer, so it does nothing once the bar is gone. The bar
 * also listens to its children's mouse events for hover and press, and to the manager to keep the
 * label showing the current preset. The isPopupShowing flag lets only one menu be open at a time;
 * it is cleared when the menu finishes or the bar is destroyed.
 */
#include "PresetManagerComponent.h"

#include "../../Utilities/FileBrowser.h"
#include "../LookAndFeel/VexalColours.h"
#include "../LookAndFeel/VexalFont.h"

namespace
{
// The tint of whatever the mouse is over.
const juce::Colour hoverTint = vexalColours::grey.withAlpha (0.1f);

// Point height of the preset name's font.
constexpr float pointHeight = 15.0f;

// The bar: the menu button and the name on the left 70 %, the previous and next buttons 15 % each.
constexpr int menuButtonWidth = 37;
// Shares of the inset bar's width, truncated to whole pixels. For a 401 px bar the dropdown gets
// 280 px and each arrow 60 px, which leaves 1 px unused at the right.
constexpr float dropdownShare = 0.7f;
constexpr float arrowShare = 0.15f;

// The dropdown rectangle spans both the menu button and the label; the hover tint and the press
// test use it.
struct BarLayout
{
    juce::Rectangle<int> dropdown, menuButton, label, previous, next;
};

// Takes the bar's area by value and carves it left to right. For 400 px it gives a 280 px
// dropdown, whose left 37 px become the menu button and whose remaining 243 px become the label,
// then 60 px for previous and 60 px for next.
BarLayout layOut (juce::Rectangle<int> area)
{
    const auto width = static_cast<float> (area.getWidth());
    BarLayout layout;
    layout.dropdown = area.removeFromLeft (static_cast<int> (width * dropdownShare));
    // The label starts as the whole dropdown, and the next line removes the menu button from its
    // left side.
    layout.label = layout.dropdown;
    layout.menuButton = layout.label.removeFromLeft (menuButtonWidth);
    layout.previous = area.removeFromLeft (static_cast<int> (width * arrowShare));
    layout.next = area.removeFromLeft (static_cast<int> (width * arrowShare));
    return layout;
}

// Result IDs of the menu. The items act through their actions, but the framework only triggers
// (and highlights) items that have an ID.
namespace MenuIds
{
constexpr int savePreset = 1;
constexpr int loadPreset = 2;
constexpr int reloadPreset = 3;
constexpr int openFolder = 4;
// Factory presets are numbered from 100 and user presets from 10000, so the two ranges stay apart
// while there are fewer than 9900 factory presets.
constexpr int firstDefaultPreset = 100;
constexpr int firstUserPreset = 10000;
} // namespace MenuIds

// Runs when the menu closes, whether or not an item was chosen. The result is ignored because the
// items act through their own actions. The pointer is null if the bar was deleted first.
void popupMenuFinishedCallback (int, PresetManagerComponent* bar)
{
    if (bar != nullptr)
        bar->hidePopup();
}
} // namespace

//==============================================================================
DirectionButton::DirectionButton() : juce::Button ({}) { setFocusContainerType (FocusContainerType::focusContainer); }

DirectionButton::~DirectionButton() = default;

void DirectionButton::setArrowDirection (Direction newDirection)
{
    direction = newDirection;
    repaint();
}

// The bar calls this while the mouse is anywhere over the dropdown, so the arrow also lights up
// when the mouse is over the name.
void DirectionButton::brightenArrow (bool shouldBrighten)
{
    isBrightened = shouldBrighten;
    repaint();
}

// Builds a closed six-point outline in its own units: left and right fit a 10.3049 × 16 box and
// down a 16 × 10.3049 box, matching the boxes in getArrowBox. Any direction other than left or
// right gets the down shape.
juce::Path DirectionButton::getChevron (Direction arrowDirection)
{
    using Point = juce::Point<float>;
    static const Point left[] = { { 0.0f, 8.0f },    { 8.7391f, 16.0f },    { 10.3049f, 14.5667f },
                                  { 3.0951f, 8.0f }, { 10.2685f, 1.4333f }, { 8.7027f, 0.0f } };
    static const Point right[] = { { 10.3049f, 8.0f }, { 1.5658f, 0.0f },     { 0.0f, 1.4333f },
                                   { 7.2098f, 8.0f },  { 0.0364f, 14.5667f }, { 1.6022f, 16.0f } };
    static const Point down[] = { { 8.0f, 10.3049f }, { 16.0f, 1.5658f },   { 14.5667f, 0.0f },
                                  { 8.0f, 7.2098f },  { 1.4333f, 0.0364f }, { 0.0f, 1.6022f } };

    const auto& points = arrowDirection == Direction::left ? left : arrowDirection == Direction::right ? right : down;

    juce::Path chevron;
    chevron.startNewSubPath (points[0]);

    // std::size gives 6, so the outline runs through every point after the start.
    for (size_t i = 1; i < std::size (points); ++i)
        chevron.lineTo (points[i]);

    chevron.closeSubPath();
    chevron.setUsingNonZeroWinding (true);
    return chevron;
}

// Centres the arrow box on the button. While the button is pressed the box shrinks by 1 px on each
// side, so 10.3 × 16 becomes 8.3 × 14 and the arrow looks pushed in.
juce::Rectangle<float> DirectionButton::getArrowBox (bool isButtonDown) const
{
    const auto box =
        direction == Direction::down ? juce::Rectangle<float> (16.0f, 10.3f) : juce::Rectangle<float> (10.3f, 16.0f);
    const auto centred = box.withCentre (getLocalBounds().toFloat().getCentre());
    return isButtonDown ? centred.reduced (1.0f) : centred;
}

// Draws from the button's live hover and press states.
void DirectionButton::paint (juce::Graphics& g) { paintButton (g, isOver(), isDown()); }

void DirectionButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (hoverTint);
        g.fillRect (getLocalBounds().reduced (2));
    }

    const auto box = getArrowBox (shouldDrawButtonAsDown);
    const auto chevron = getChevron (direction);

    // The arrow is white when the bar has brightened it or when the button itself is hovered, and
    // grey otherwise.
    g.setColour (isBrightened || shouldDrawButtonAsHighlighted ? juce::Colours::white : vexalColours::brightGrey);
    // Scales the chevron into the box while keeping its proportions, so the path's own units never
    // matter.
    g.fillPath (chevron, chevron.getTransformToScaleToFit (box, true));
}

//==============================================================================
void PresetManagerLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int, int& idealWidth,
                                                          int& idealHeight)
{
    // Every menu item gets the same fixed size whatever its text.
    idealWidth = itemWidth;
    idealHeight = itemHeight;
}

//==============================================================================
PresetManagerComponent::PresetManagerComponent (PresetManager& presetManager) : manager (presetManager)
{
    // Only the manager is asked here; the label follows through currentPresetChanged.
    previousButton.onClick = [this] { manager.loadPreviousPreset(); };
    nextButton.onClick = [this] { manager.loadNextPreset(); };
    // For the keyboard and accessibility clients: a mouse press on the button has opened the menu
    // already, and showPopup opens only one.
    menuButton.onClick = [this] { showPopup(); };

    previousButton.setArrowDirection (DirectionButton::Direction::left);
    nextButton.setArrowDirection (DirectionButton::Direction::right);
    menuButton.setArrowDirection (DirectionButton::Direction::down);

    // Shows the preset that is current at construction; later changes arrive through
    // currentPresetChanged.
    presetNameLabel.setText (manager.getCurrentPreset(), juce::dontSendNotification);
    presetNameLabel.setJustificationType (juce::Justification::centredLeft);
    presetNameLabel.setFont (getRoboto().withPointHeight (pointHeight));
    presetNameLabel.setColour (juce::Label::textColourId, vexalColours::brightGrey);
    // The editor's label look: a name too long for the bar is squeezed, not cut short.
    presetNameLabel.setLookAndFeel (&presetMenuLookAndFeel);

    setupComponentAccessibility();

    // The bar hears its children's mouse events, so that a press anywhere on the name opens the
    // menu; its own events it gets directly (listening to itself as well would deliver each twice).
    for (auto* child : getComps())
    {
        addAndMakeVisible (child);
        // With false, only the child's own events reach the bar, not those of the child's nested
        // components.
        child->addMouseListener (this, false);
    }

    // Removed first thing in the destructor, so no notification reaches a bar that is being torn
    // down.
    manager.addListener (this);
}

PresetManagerComponent::~PresetManagerComponent()
{
    manager.removeListener (this);

    // A menu still open would outlive the look and feel it is drawn with; so would the label.
    hidePopup();
    presetNameLabel.setLookAndFeel (nullptr);
}

// Order does not matter for layout, because resized places each child separately.
std::vector<juce::Component*> PresetManagerComponent::getComps()
{
    return { &presetNameLabel, &previousButton, &nextButton, &menuButton };
}

void PresetManagerComponent::setupComponentAccessibility()
{
    previousButton.setTitle ("Previous preset");
    nextButton.setTitle ("Next preset");
    menuButton.setTitle ("Expand preset menu");
    presetNameLabel.setTitle ("Current preset name label");
    presetNameLabel.setFocusContainerType (FocusContainerType::focusContainer);
    setTitle ("Preset Manager Dropdown");
    setFocusContainerType (FocusContainerType::focusContainer);
}

//==============================================================================
juce::Rectangle<int> PresetManagerComponent::getDropdownBounds() const
{
    // Uses the same layout as resized, so the hover and press area always matches the menu button
    // plus the label.
    return layOut (getLocalBounds().reduced (inset)).dropdown;
}

void PresetManagerComponent::resized()
{
    const auto layout = layOut (getLocalBounds().reduced (inset));
    menuButton.setBounds (layout.menuButton);
    presetNameLabel.setBounds (layout.label);
    previousButton.setBounds (layout.previous);
    nextButton.setBounds (layout.next);
}

void PresetManagerComponent::paint (juce::Graphics& g)
{
    g.setColour (vexalColours::lightBlack);
    g.fillRect (getLocalBounds().reduced (inset));

    // Set by the mouse handlers below; covers the name and the menu button with one tint.
    if (isMouseOverDropdown)
    {
        g.setColour (hoverTint);
        g.fillRect (getDropdownBounds().reduced (2));
    }
}

// Events forwarded from a child arrive in that child's coordinates, so they are mapped to the bar
// first. A press at x 10 in a child whose left edge is at 50 gives 60 in the bar.
bool PresetManagerComponent::isMouseInDropdownBounds (const juce::MouseEvent& e)
{
    return getDropdownBounds().contains (e.getEventRelativeTo (this).getPosition());
}

void PresetManagerComponent::mouseEnter (const juce::MouseEvent& e)
{
    // Also called for every child the mouse enters, so entering the previous or next button clears
    // the hover.
    isMouseOverDropdown = isMouseInDropdownBounds (e);
    menuButton.brightenArrow (isMouseOverDropdown);
    repaint();
}

// Leaving one child for another sends this exit first, and the enter that follows sets the hover
// again.
void PresetManagerComponent::mouseExit (const juce::MouseEvent&)
{
    isMouseOverDropdown = false;
    menuButton.brightenArrow (false);
    repaint();
}

void PresetManagerComponent::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the previous and next buttons fall outside the dropdown and only click those
    // buttons.
    if (isMouseInDropdownBounds (e))
        showPopup();
}

void PresetManagerComponent::currentPresetChanged (const juce::String& newPresetName)
{
    presetNameLabel.setText (newPresetName, juce::dontSendNotification);
}

//==============================================================================
std::function<void()> PresetManagerComponent::whileShowing (std::function<void (PresetManagerComponent&)> action)
{
    // Copies the action into a callable that first checks the bar still exists, because a menu
    // item can fire after the bar has been deleted.
    return [bar = SafePointer<PresetManagerComponent> (this), action = std::move (action)]
    {
        if (bar != nullptr)
            action (*bar);
    };
}

juce::PopupMenu PresetManagerComponent::getDefaultPresetsMenu()
{
    juce::PopupMenu menu;
    // Only a factory current preset is ticked here and only a user one in the user list, so a
    // shared name is never ticked twice.
    const auto isFactory = manager.isPresetDefault();
    const auto current = manager.getCurrentPreset();
    auto id = MenuIds::firstDefaultPreset;

    for (const auto& name : manager.getDefultPresets())
        menu.addItem (juce::PopupMenu::Item (name)
                          .setID (id++)
                          .setTicked (isFactory && name == current)
                          .setAction (whileShowing ([name] (auto& bar) { bar.manager.loadDefaultPreset (name); })));

    return menu;
}

juce::PopupMenu PresetManagerComponent::getUserPresetsMenu()
{
    juce::PopupMenu menu;
    const auto names = manager.getUserPresets();

    if (names.isEmpty())
    {
        // A disabled item with an ID, so it is still shown, greyed out, in place of an empty
        // submenu.
        menu.addItem (juce::PopupMenu::Item ("No user presets").setID (MenuIds::firstUserPreset).setEnabled (false));
        return menu;
    }

    const auto isFactory = manager.isPresetDefault();
    const auto current = manager.getCurrentPreset();
    auto id = MenuIds::firstUserPreset;

    for (const auto& name : names)
        menu.addItem (juce::PopupMenu::Item (name)
                          .setID (id++)
                          .setTicked (! isFactory && name == current)
                          .setAction (whileShowing ([name] (auto& bar) { bar.manager.loadPreset (name); })));

    return menu;
}

juce::PopupMenu PresetManagerComponent::getPresetMenu()
{
    // Copies the member menu, so repeated openings never add to the member itself.
    auto menu = popupMenu;
    menu.addSubMenu ("Default Presets", getDefaultPresetsMenu(), true);
    menu.addSubMenu ("User Presets", getUserPresetsMenu(), true);
    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Save preset")
                      .setID (MenuIds::savePreset)
                      .setAction (whileShowing ([] (auto& bar) { bar.savePreset(); })));
    menu.addItem (juce::PopupMenu::Item ("Load preset")
                      .setID (MenuIds::loadPreset)
                      .setAction (whileShowing ([] (auto& bar) { bar.loadPreset(); })));
    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Reload current preset from disk")
                      .setID (MenuIds::reloadPreset)
                      .setAction (whileShowing ([] (auto& bar) { bar.reloadCurrentPreset(); })));
    menu.addItem (juce::PopupMenu::Item ("Open presets folder")
                      .setID (MenuIds::openFolder)
                      .setAction (whileShowing ([] (auto& bar) { bar.openPresetsFolder(); })));
    return menu;
}

void PresetManagerComponent::showPopup()
{
    // A press can reach the bar more than once (its own listener on a child, the menu button's
    // click, the keyboard): one menu is enough.
    if (isPopupShowing)
        return;

    // Set before the menu opens; cleared by popupMenuFinishedCallback through hidePopup.
    isPopupShowing = true;

    auto menu = getPresetMenu();
    menu.setLookAndFeel (&presetMenuLookAndFeel);
    // The deletion check dismisses the menu if the bar is deleted while it is open.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withDeletionCheck (*this),
                        juce::ModalCallbackFunction::forComponent (popupMenuFinishedCallback, this));
}

void PresetManagerComponent::hidePopup()
{
    if (! isPopupShowing)
        return;

    isPopupShowing = false;
    // Dismisses every open popup menu in the application, not only this bar's menu.
    juce::PopupMenu::dismissAllActiveMenus();
}

//==============================================================================
void PresetManagerComponent::savePreset()
{
    // The dialog offers the current preset's name in the preset folder; a name that is no plain
    // file name (it may come from anywhere in a host's project) only opens the folder.
    const auto& folder = manager.getPresetFolder();
    const auto current = manager.getCurrentPreset();
    const auto start = manager.getUserPresetFile (current) != juce::File() ? folder.getChildFile (current) : folder;

    // Kept in a member because an async chooser has to outlive its dialog. A new save or load
    // replaces the previous chooser.
    fileChooser =
        std::make_unique<juce::FileChooser> ("Enter Preset Name", start, "*" + PresetManager::extension, true);

    // The chooser belongs to the bar, but its completion arrives through the message loop.
    fileChooser->launchAsync (saveDialogFlags,
                              [bar = SafePointer<PresetManagerComponent> (this)] (const juce::FileChooser& chooser)
                              {
                                  // A cancelled dialog gives an empty File, which savePresetAs
                                  // ignores.
                                  if (bar != nullptr)
                                      bar->savePresetAs (chooser.getResult());
                              });
}

void PresetManagerComponent::loadPreset()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Choose an existing DirevezuzU2v preset", juce::File(),
                                                       "*" + PresetManager::extension, true);

    fileChooser->launchAsync (loadDialogFlags,
                              [bar = SafePointer<PresetManagerComponent> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (bar != nullptr)
                                      bar->loadPresetFrom (chooser.getResult());
                              });
}

// Appends the extension when it is missing: a chosen "Bright" becomes a sibling named "Bright"
// plus the extension. A name that already ends with it, or an empty File, is returned unchanged.
// The match is case-sensitive.
juce::File PresetManagerComponent::withPresetExtension (const juce::File& chosenFile)
{
    if (chosenFile == juce::File() || chosenFile.getFileName().endsWith (PresetManager::extension))
        return chosenFile;

    return chosenFile.getSiblingFile (chosenFile.getFileName() + PresetManager::extension);
}

void PresetManagerComponent::savePresetAs (const juce::File& chosenFile)
{
    if (chosenFile == juce::File())
        return;

    const auto file = withPresetExtension (chosenFile);

    // The dialog asked about the name as typed; a file that only the added extension names has not
    // been asked about yet.
    if (file != chosenFile && file.exists())
        askBeforeReplacing (file);
    else
        writePresetFile (file);
}

void PresetManagerComponent::loadPresetFrom (const juce::File& chosenFile)
{
    if (chosenFile == juce::File())
        return;

    // The manager reports a failed load by returning false, and the user is then told which file
    // it was.
    if (! manager.loadPresetFromFile (chosenFile))
        showAlert ("Preset not loaded", chosenFile.getFullPathName() + "\n\nis not a preset that can be loaded.",
                   juce::MessageBoxIconType::WarningIcon, { "OK" }, {});
}

void PresetManagerComponent::writePresetFile (const juce::File& file)
{
    // The preset takes its name from the file name, without the extension.
    if (! manager.savePreset (file.getFileNameWithoutExtension(), file))
        showAlert ("Preset not saved", "The preset could not be written to\n\n" + file.getFullPathName(),
                   juce::MessageBoxIconType::WarningIcon, { "OK" }, {});
}

void PresetManagerComponent::askBeforeReplacing (const juce::File& file)
{
    showAlert ("File already exists",
               "There's already a file called: " + file.getFullPathName()
                   + "\n\nAre you sure you want to overwrite it?",
               juce::MessageBoxIconType::WarningIcon, { "Overwrite", "Cancel" },
               [file] (PresetManagerComponent& bar, int result)
               {
                   // Button 1 is "Overwrite". "Cancel", or closing the window otherwise, answers 0
                   // and writes nothing.
                   if (result == 1)
                       bar.writePresetFile (file);
               });
}

// Replaces any alert that is still open; resetting the owner deletes the old window. For a single
// button, buttons[1] is an empty string.
void PresetManagerComponent::showAlert (const juce::String& title, const juce::String& message,
                                        juce::MessageBoxIconType icon, const juce::StringArray& buttons,
                                        std::function<void (PresetManagerComponent&, int)> onResult)
{
    // The bar owns the window, so closing the editor closes it too. Two buttons answer 1 and 0.
    alertWindow.reset (
        getLookAndFeel().createAlertWindow (title, message, buttons[0], buttons[1], {}, icon, buttons.size(), this));

    // Lets the callback tell whether the member still holds this window or a newer alert has
    // replaced it.
    juce::Component::SafePointer<juce::AlertWindow> window (alertWindow.get());

    // The window is not deleted on dismissal, because alertWindow owns it.
    alertWindow->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [bar = SafePointer<PresetManagerComponent> (this), window, onResult = std::move (onResult)] (int result)
            {
                if (bar == nullptr)
                    return;

                // Frees the window only if it is still this one, so a newer alert stays open.
                if (bar->alertWindow.get() == window.getComponent())
                    bar->alertWindow.reset();

                if (onResult)
                    onResult (*bar, result);
            }),
        false);
}

//==============================================================================
void PresetManagerComponent::reloadCurrentPreset() { manager.reloadCurrentPreset(); }

// Only an existing directory is shown in the file browser; otherwise nothing happens.
void PresetManagerComponent::openPresetsFolder()
{
    const auto& folder = manager.getPresetFolder();

    if (folder.isDirectory())
        Utility::showFolderInFileBrowser (folder);
}

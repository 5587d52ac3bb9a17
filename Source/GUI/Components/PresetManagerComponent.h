#pragma once

#include "../../Preset_Manager/PresetManager.h"
#include "../LookAndFeel/VexalLookAndFeel.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
// A borderless arrow button: a chevron pointing left, right or down, brightGrey, white while the
// mouse is over it or while its owner brightens it.
class DirectionButton : public juce::Button
{
public:
    enum class Direction
    {
        left = 0,
        right = 1,
        down = 2
    };

    DirectionButton();
    ~DirectionButton() override;

    void setArrowDirection (Direction newDirection);
    Direction getArrowDirection() const noexcept { return direction; }

    // Whitens the arrow as if the mouse were over it.
    void brightenArrow (bool shouldBrighten);
    bool isArrowBrightened() const noexcept { return isBrightened; }

    // The chevron of a direction as a closed outline in its own coordinates (about 10.3 x 16,
    // or 16 x 10.3 for down).
    static juce::Path getChevron (Direction direction);

    // The box the arrow is drawn into, centred on the button.
    juce::Rectangle<float> getArrowBox (bool isButtonDown) const;

    void paint (juce::Graphics& g) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    Direction direction = Direction::left;
    bool isBrightened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectionButton)
};

//==============================================================================
// The look of the preset menu: the editor's menu look (dark items of one size, a ticked preset
// marked by a darker background instead of a tick mark) with wider items for the preset names.
// The bar's name label is drawn with it too, so a long name is squeezed rather than cut.
class PresetManagerLookAndFeel : public VexalLookAndFeel
{
public:
    static constexpr int itemWidth = 245;
    static constexpr int itemHeight = 25;

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
};

//==============================================================================
// The preset bar of the editor's header: the current preset's name, previous and next arrows, and
// a drop-down menu with the factory and user presets, saving and loading preset files, reloading
// the current preset and opening the preset folder. Everything goes through the preset manager.
// Message thread only.
class PresetManagerComponent : public juce::Component, public PresetManager::Listener
{
public:
    explicit PresetManagerComponent (PresetManager& presetManager);
    ~PresetManagerComponent() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void currentPresetChanged (const juce::String& newPresetName) override;

    // Opens the preset menu, unless one of the bar's menus is already open.
    void showPopup();
    void hidePopup();
    bool isMenuShowing() const noexcept { return isPopupShowing; }

    // The menu that showPopup shows, built afresh from the manager's lists.
    juce::PopupMenu getPresetMenu();
    juce::PopupMenu getDefaultPresetsMenu();
    juce::PopupMenu getUserPresetsMenu();

    // The save and load dialogs. Their completions are called with the chosen file, or with an
    // empty File when the dialog was cancelled.
    void savePreset();
    void loadPreset();
    void savePresetAs (const juce::File& chosenFile);
    void loadPresetFrom (const juce::File& chosenFile);

    void reloadCurrentPreset();
    void openPresetsFolder();

    // The file a preset is saved to: the chosen file with ".tprst" added unless its name already
    // ends with it. Whatever the user typed stays in the name: "Show v1.2" becomes
    // "Show v1.2.tprst", not "Show v1.tprst".
    static juce::File withPresetExtension (const juce::File& chosenFile);

    // The flags the dialogs are launched with.
    static constexpr int saveDialogFlags = juce::FileBrowserComponent::saveMode
                                           | juce::FileBrowserComponent::canSelectFiles
                                           | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int loadDialogFlags =
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    bool isMouseInDropdownBounds (const juce::MouseEvent& e);
    void setupComponentAccessibility();

    // The children: the label, the previous, next and menu buttons.
    std::vector<juce::Component*> getComps();

    // The question or notice the bar is showing, if any.
    juce::AlertWindow* getAlertWindow() const noexcept { return alertWindow.get(); }

private:
    juce::PopupMenu popupMenu;
    bool isPopupShowing = false;
    PresetManager& manager;
    DirectionButton previousButton;
    DirectionButton nextButton;
    DirectionButton menuButton;
    juce::Label presetNameLabel;
    PresetManagerLookAndFeel presetMenuLookAndFeel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::AlertWindow> alertWindow;
    bool isMouseOverDropdown = false;
    int inset = 1;

    // The left part of the bar: the menu button and the label.
    juce::Rectangle<int> getDropdownBounds() const;

    // A menu action or dialog completion that does nothing once the bar is gone.
    std::function<void()> whileShowing (std::function<void (PresetManagerComponent&)> action);

    void writePresetFile (const juce::File& file);
    void askBeforeReplacing (const juce::File& file);
    void showAlert (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                    const juce::StringArray& buttons, std::function<void (PresetManagerComponent&, int)> onResult);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerComponent)
};

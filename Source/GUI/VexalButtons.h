#pragma once

#include <JuceHeader.h>

#include "LookAndFeel/VexalLookAndFeel.h"

#include <functional>
#include <memory>

class DirevezuzU2vAudioProcessor;

// Splits a caption into the lines of a text button: one line per word, except that three words
// become two lines, the first two words together and then the third ("Gate to Zero" reads
// "Gate to" over "Zero").
juce::StringArray getStringWords (const juce::String& text);

// The editor's push or toggle button: a 95-pixel box centred in its bounds, with an off and an on
// caption of up to two lines each. Clicks outside the box do not reach it.
class VexalTextButton : public juce::Button
{
public:
    VexalTextButton (juce::String offCaption, juce::String onCaption, bool isToggleable);
    ~VexalTextButton() override;

    void setOffColor (const juce::Colour& colour) { offColour = colour; }
    void setOnColor (const juce::Colour& colour) { onColour = colour; }
    void setTextOnColor (const juce::Colour& colour) { textOnColour = colour; }
    void setTextOffColor (const juce::Colour& colour) { textOffColour = colour; }

    // The box the button draws and answers clicks in, in its own coordinates.
    juce::Rectangle<int> getBoxBounds() const;

    // The caption on show: the on caption while a toggle is on or a push button is held down.
    const juce::StringArray& getShownLines() const noexcept
    {
        return (toggleable ? getToggleState() : isDown()) ? onLines : offLines;
    }

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // When set, the box is only as high as its captions need (15 pixels a line, plus 10).
    bool fitHeightToText = false;

    static constexpr int boxWidth = 95;
    static constexpr int boxHeight = 40;

private:
    juce::StringArray offLines;
    juce::StringArray onLines;
    bool toggleable;
    juce::Colour offColour;
    juce::Colour onColour;
    juce::Colour textOnColour;
    juce::Colour textOffColour;
};

// The tab component; tells its owner of every change of the open tab.
class VexalTabs : public juce::TabbedComponent
{
public:
    VexalTabs();
    ~VexalTabs() override;

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    std::function<void()> tabChangedCallback;
};

// The product name at the left of the header, over an invisible combo box whose menu holds
// "About". The menu never keeps a selection, so the same entry can be chosen again.
class VexalTitleMenu : public juce::Component
{
public:
    explicit VexalTitleMenu (DirevezuzU2vAudioProcessor& processor);
    ~VexalTitleMenu() override;

    juce::ComboBox* getComboBox() { return &comboBox; }
    void reloadDropdown();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int aboutItemId = 1;

private:
    [[maybe_unused]] DirevezuzU2vAudioProcessor& audioProcessor;
    juce::ComboBox comboBox;
    VexalLookAndFeel menuLookAndFeel;
    bool isHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexalTitleMenu)
};

// The content of the About box: the maker's logo, the version and a link to the product page.
class VexalAbout : public juce::Component
{
public:
    VexalAbout();
    ~VexalAbout() override;

    std::vector<juce::Component*> getComps();
    void updateVersionString (const juce::String& text);

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr const char* productPage = "https://vexal.audio";

private:
    std::unique_ptr<juce::Drawable> aboutLogo;
    juce::Label versionLabel;
    juce::String versionText;
    juce::HyperlinkButton productLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexalAbout)
};

// The About box's window; the look and feel recognises it and draws its title itself.
class AboutAlertWindow : public juce::AlertWindow, public juce::DeletedAtShutdown
{
public:
    AboutAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                      juce::Component* componentToCentreAround);
    ~AboutAlertWindow() override;
};

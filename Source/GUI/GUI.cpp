#include "GUI.h"

#include "../PluginProcessor.h"
#include "LookAndFeel/VexalColours.h"
#include "LookAndFeel/VexalFont.h"
#include "LookAndFeel/VexalText.h"

#include <BinaryData.h>

namespace
{
juce::String getPluginArchString()
{
#if defined(__x86_64__) || defined(_M_X64)
    return " Intel";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return " ARM";
#else
    return {};
#endif
}

constexpr const char* tabNames[GUI::numTabs] = { "PROCESSING", "LOUDNESS", "CODEC" };
constexpr const char* tabTitles[GUI::numTabs] = { "Processing Tab", "Loudness Tab", "Codec Tab" };

// Where everything sits, in logical pixels, for a component of the given height (710 with the
// 25-pixel tab bar).
struct Layout
{
    juce::Rectangle<int> titleMenu, presetBar, bypassButton, logoRow, tabs;

    explicit Layout (int height)
    {
        auto bounds = juce::Rectangle<int> (GUI::logicalWidth, height);
        bounds.removeFromBottom (18);

        auto header = bounds.removeFromTop (48).reduced (17, 5);
        titleMenu = header.removeFromLeft (185);

        // The rest of the header sits two pixels lower than the title.
        header.setY (7);
        logoRow = header;
        bypassButton = header.removeFromRight (95);
        header.removeFromRight (79); // the logo is painted here
        presetBar = header.removeFromRight (325);

        tabs = bounds.reduced (5, 18);
    }
};
} // namespace

GUI::GUI (DirevezuzU2vAudioProcessor& processor)
    : audioProcessor (processor)
    , presetBar (processor.getPresetManager())
    , processingPage (processor)
    , loudnessPage (processor)
    , codecPage (processor)
    , titleMenu (processor)
{
    initTabs();

    logo = juce::Drawable::createFromImageData (BinaryData::VXL_Logo_white_svg,
                                                (size_t) BinaryData::VXL_Logo_white_svgSize);

    bypassButton.setTitle ("Bypass");
    bypassButton.setDescription ("Bypasses DirevezuzU2v algorithm");
    bypassButton.setOffColor (vexalColours::blue);
    bypassButton.setOnColor (vexalColours::lightBlack);
    bypassButton.setTextOnColor (vexalColours::brightGrey);
    bypassButton.setTextOffColor (vexalColours::softblack);
    bypassButton.onClick = [this]
    {
        audioProcessor.toggleBypassState (bypassButton.getToggleState());
        repaint();
    };
    bypassButton.setToggleState (audioProcessor.bypassFlag.get(), juce::dontSendNotification);

    titleMenu.getComboBox()->addListener (this);

    for (auto* component : getComps())
        addAndMakeVisible (component);

    updateVersionString (versionString);
    syncLevelsToggleWithProcessor();

    audioProcessor.apvts.state.addListener (this);

    setSize (logicalWidth, (int) ((float) getTabDepth() + (float) pageHeight));
}

GUI::~GUI()
{
    audioProcessor.apvts.state.removeListener (this);
    stateReload.cancelPendingUpdate();
    titleMenu.getComboBox()->removeListener (this);

    // The About window goes before the panel it shows and the look and feel it draws with; if it is
    // still open, its modal callback finds this component gone and does nothing.
    if (aboutWindow != nullptr)
    {
        aboutWindow->setLookAndFeel (nullptr);
        aboutWindow.reset();
    }

    if (tabs != nullptr)
        tabs->setLookAndFeel (nullptr);
}

int GUI::getTabDepth() const { return tabs != nullptr ? tabs->getTabBarDepth() : defaultTabDepth; }

std::vector<juce::Component*> GUI::getComps() { return { &presetBar, &bypassButton, &titleMenu }; }

void GUI::initTabs()
{
    tabs = std::make_unique<VexalTabs>();

    juce::Component* pages[numTabs] = { &processingPage, &loudnessPage, &codecPage };

    for (int i = 0; i < numTabs; ++i)
        tabs->addTab (tabNames[i], vexalColours::blueGrey, pages[i], false);

    tabs->setOutline (0);
    tabs->setColour (juce::TabbedComponent::backgroundColourId, vexalColours::lightBlack);
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    tabs->getTabbedButtonBar().setColour (juce::TabbedButtonBar::tabOutlineColourId, juce::Colours::transparentBlack);

    for (int i = 0; i < numTabs; ++i)
        tabs->setTabBackgroundColour (i, vexalColours::softblack);

    tabs->setTabBarDepth (defaultTabDepth);
    tabs->setLookAndFeel (&lookAndFeel);

    syncSelectedTabWithState();

    tabs->tabChangedCallback = [this]
    {
        if (tabs == nullptr)
            return;

        // A replaced state tree whose reload is still queued names its own tab and panel sources:
        // a switch in between must not write the tab or the old panel's source into it (the tab
        // value still refers to the tree before it). The reload applies the restored state whole.
        if (stateReload.isUpdatePending())
            return;

        selectedTabValue = tabs->getCurrentTabIndex();

        // The processor meters one source for both levels panels: the panel now in view decides
        // which, so that its meter shows what its toggle says.
        syncLevelsToggleWithProcessor();
    };

    for (int i = 0; i < numTabs; ++i)
    {
        auto* button = tabs->getTabbedButtonBar().getTabButton (i);
        button->setTitle (tabTitles[i]);
        button->setWantsKeyboardFocus (true);
    }

    tabs->setWantsKeyboardFocus (true);
    addAndMakeVisible (*tabs);
}

void GUI::updateVersionString (juce::String& text)
{
    text = juce::String ("Version ") + JucePlugin_VersionString + getPluginArchString();
    repaint();
}

int GUI::selectedTabFromState()
{
    // A project or preset from elsewhere may hold any value: one that names no tab opens the first.
    const auto index = static_cast<int> (selectedTabValue.getValue());
    return juce::isPositiveAndBelow (index, numTabs) ? index : 0;
}

void GUI::syncSelectedTabWithState()
{
    if (tabs == nullptr)
        return;

    selectedTabValue.referTo (audioProcessor.apvts.state.getPropertyAsValue (IDs::selectedTab, nullptr, false));
    tabs->setCurrentTabIndex (selectedTabFromState(), false);
}

void GUI::syncLevelsToggleWithProcessor()
{
    if (tabs == nullptr)
        return;

    switch (tabs->getCurrentTabIndex())
    {
        case 0:
            audioProcessor.toggleLevelsMeter (processingPage.getLevelsButtonState(), processingTab);
            break;
        case 1:
            audioProcessor.toggleLevelsMeter (loudnessPage.getLevelsButtonState(), loudnessTab);
            break;
        default:
            break;
    }
}

void GUI::loadNewState()
{
    // The panels take their sources from the new tree before its tab is selected: selecting another
    // tab tells the processor the source of the panel in view, and writes it into the tree, which
    // must be the restored source, not the one the panel showed before.
    processingPage.loadLevelsButtonState();
    loudnessPage.loadLevelsButtonState();
    syncSelectedTabWithState();
    syncLevelsToggleWithProcessor();
    bypassButton.setToggleState (audioProcessor.bypassFlag.get(), juce::dontSendNotification);

    // A restored project names its own preset; the bar would otherwise go on showing the name of
    // the preset that was loaded before it.
    presetBar.currentPresetChanged (audioProcessor.getPresetManager().getCurrentPreset());

    // The bypass overlay covers the tab area.
    repaint();
}

void GUI::valueTreeRedirected (juce::ValueTree&)
{
    // The tree is replaced on the thread that loads a preset or restores the host's state, and the
    // processor fills in missing properties only after the replacement: the components are reloaded
    // afterwards, on the message thread.
    stateReload.triggerAsyncUpdate();
}

void GUI::comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged)
{
    const auto id = comboBoxThatHasChanged->getSelectedId();
    titleMenu.reloadDropdown();

    if (id == VexalTitleMenu::aboutItemId)
        openAboutWindow();
}

void GUI::openAboutWindow()
{
    aboutWindow = std::make_unique<AboutAlertWindow> ("DirevezuzU2v by Vexal Audio", juce::String(),
                                                      juce::MessageBoxIconType::NoIcon, this);
    aboutPanel.updateVersionString (versionString);

    aboutWindow->setLookAndFeel (&lookAndFeel);
    aboutWindow->addCustomComponent (&aboutPanel);
    aboutWindow->addButton ("Ok", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback may come after the editor has closed, or after this window has been replaced by
    // a newer one: it acts only on the window it was made for, while that is still this one's.
    const juce::Component::SafePointer<GUI> owner (this);
    const juce::Component::SafePointer<juce::Component> window (aboutWindow.get());

    aboutWindow->enterModalState (true,
                                  juce::ModalCallbackFunction::create (
                                      [owner, window] (int result)
                                      {
                                          if (owner == nullptr || window == nullptr
                                              || owner->aboutWindow.get() != window.getComponent())
                                              return;

                                          owner->aboutWindow->exitModalState (result);
                                          owner->aboutWindow->setVisible (false);
                                      }),
                                  false);
}

void GUI::paint (juce::Graphics& g)
{
    g.fillAll (vexalColours::darkGrey);

    const auto layout = Layout (getHeight());
    const auto titleWidth = getRoboto().withPointHeight (22.0f).getStringWidthFloat ("R2v");

    const auto versionFont = getRoboto().withPointHeight (18.0f);
    g.setFont (versionFont);
    g.setColour (vexalColours::brightGrey);
    drawFittedLine (g, versionString,
                    juce::Rectangle<int> (30, getHeight() - 30, getTextWidth (versionFont, versionString), 30),
                    juce::Justification::centredLeft);

    if (logo != nullptr)
    {
        // As wide as the title's "R2v", right of the preset bar.
        auto box = layout.logoRow.toFloat().withTrimmedRight (115.0f);
        logo->drawWithin (g, box.removeFromRight (titleWidth),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
}

void GUI::paintOverChildren (juce::Graphics& g)
{
    if (! bypassButton.getToggleState())
        return;

    g.setColour (vexalColours::transBlueGrey);
    g.fillRect (Layout (getHeight()).tabs);
}

void GUI::resized()
{
    const auto layout = Layout (getHeight());

    titleMenu.setBounds (layout.titleMenu);
    bypassButton.setBounds (layout.bypassButton);
    presetBar.setBounds (layout.presetBar);

    if (tabs != nullptr)
        tabs->setBounds (layout.tabs);
}

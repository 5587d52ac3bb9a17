#pragma once

#include <JuceHeader.h>

#include "CodecTab.h"
#include "Components/PresetManagerComponent.h"
#include "LookAndFeel/VexalLookAndFeel.h"
#include "LoudnessTab.h"
#include "ProcessingTab.h"
#include "VexalButtons.h"

#include <functional>
#include <memory>
#include <vector>

class DirevezuzU2vAudioProcessor;

// The editor's content, laid out once in 1000 x 710 logical pixels (the editor scales it): the
// header with the title menu, the preset bar, the maker's logo and the bypass button; the three
// tabs; the version text. Keeps the open tab, the levels toggles and the bypass button in step with
// the processor's state tree, also when a preset load or a host restore replaces the tree.
class GUI : public juce::Component, public juce::ComboBox::Listener, public juce::ValueTree::Listener
{
public:
    explicit GUI (DirevezuzU2vAudioProcessor& processor);
    ~GUI() override;

    int getTabDepth() const;
    VexalTabs* getTabs() const { return tabs.get(); }
    std::vector<juce::Component*> getComps();

    void updateVersionString (juce::String& text);
    void syncLevelsToggleWithProcessor();
    void syncSelectedTabWithState();
    void loadNewState();
    void openAboutWindow();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;
    void valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged) override;

    static constexpr int logicalWidth = 1000;
    static constexpr int pageHeight = 685;
    static constexpr int defaultTabDepth = 25;
    static constexpr int numTabs = 3;

private:
    // Runs a function on the message thread after the notification that asked for it; pending work
    // is dropped when its owner is destroyed.
    class MessageThreadHandOver final : public juce::AsyncUpdater
    {
    public:
        explicit MessageThreadHandOver (std::function<void()> work) : job (std::move (work)) {}
        ~MessageThreadHandOver() override { cancelPendingUpdate(); }

        void handleAsyncUpdate() override { job(); }

    private:
        std::function<void()> job;
    };

    DirevezuzU2vAudioProcessor& audioProcessor;
    std::unique_ptr<VexalTabs> tabs;
    std::unique_ptr<juce::Drawable> logo;
    PresetManagerComponent presetBar;
    ProcessingTab processingPage;
    LoudnessTab loudnessPage;
    CodecTab codecPage;
    VexalTextButton bypassButton { "Engaged", "Bypassed", true };
    VexalTitleMenu titleMenu;
    juce::String versionString;
    juce::Value selectedTabValue;
    std::unique_ptr<AboutAlertWindow> aboutWindow;
    VexalAbout aboutPanel;
    VexalLookAndFeel lookAndFeel;
    MessageThreadHandOver stateReload { [this] { loadNewState(); } };

    void initTabs();
    int selectedTabFromState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI)
};

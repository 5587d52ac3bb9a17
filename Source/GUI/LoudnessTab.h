#pragma once

#include <JuceHeader.h>

#include "../PluginProcessor.h"
#include "TabPanels.h"
#include "TolvarineLogo.h"
#include "VexalButtons.h"
#include "VexalKnobs.h"
#include "VexalLevels.h"
#include "VexalMeters.h"

#include <atomic>
#include <vector>

// The loudness page of the editor: the levels panel; momentary, short-term and integrated loudness
// meters with a "Reset" button under them; the limiter and leveller gains and the loudness
// readings; the leveller's knobs ("LUFS Target", "LUFS Drive", "True Peak dBFS", "Master Out"),
// its two mode toggles and the logo.
//
// The loudness meters colour their held values against "LUFS Target". The parameter may change on
// any thread (a host's automation, the audio thread): its listener only stores the new target and
// raises a flag, and the page's timer passes it to the meters on the message thread.
class LoudnessTab : public juce::Component, private juce::AudioProcessorValueTreeState::Listener, private juce::Timer
{
public:
    explicit LoudnessTab (DirevezuzU2vAudioProcessor& processor);
    ~LoudnessTab() override;

    // Whether the page's levels panel meters the processed output (true) or the input.
    bool getLevelsButtonState() const { return levels.getLevelsButtonState(); }

    // Takes the levels panel's source from the state tree, without telling the processor.
    void loadLevelsButtonState() { levels.loadButtonState(); }

    // Reads "LUFS Target" and passes it to the loudness meters at once.
    void reloadTabFromState();
    void updateLUFSTarget();

    // Mode toggle, window toggle, reset button.
    std::vector<juce::Component*> getButtons();

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numMeters = 3;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    void createSlider (int row);
    void resetLoudness();

    VexalLevels levels;
    DirevezuzU2vAudioProcessor& audioProcessor;
    juce::OwnedArray<VexalRotarySlider> knobs;
    juce::OwnedArray<VexalLabel> captions;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    VexalTextButton modeToggle { "Active", "Bypass", true };
    VexalTextButton windowToggle { "Tight", "Natural", true };
    VexalTextButton resetButton { "Reset", "Reset", false };
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> toggleAttachments;
    juce::OwnedArray<VexalGRMeter> gainMeters;
    juce::OwnedArray<VexalLoudnessMeter> loudnessMeters;
    juce::OwnedArray<VexalLUFSReading> readings;
    TolvarineLogo logo;
    juce::Atomic<bool> targetChanged { false };
    std::atomic<float> target { -16.0f };
    const TabBackground background { { "LEVELS", "ITU-1770 LOUDNESS METERING", "FINAL", "LOUDNESS LEVELER" } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessTab)
};

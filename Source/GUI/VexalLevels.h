#pragma once

#include <JuceHeader.h>

#include "../PluginProcessor.h"
#include "LookAndFeel/VexalLookAndFeel.h"
#include "VexalButtons.h"
#include "VexalMeters.h"

#include <vector>

// The freeze-gate threshold beside the level meter: a wedge pointing at the meter's scale, whose
// -60 to 0 dB travel lines up with the meter's -60 and 0 dB ticks. The wedge lights blue while the
// engine's freeze gate is engaged.
class VexalFreezeSlider : public juce::Slider, private juce::Timer
{
public:
    explicit VexalFreezeSlider (GateReading gate);
    ~VexalFreezeSlider() override;

    // Reads the gate and colours the thumb by it.
    void updateGate();

    int getGateState() const noexcept { return gateState.get(); }

    void timerCallback() override;

private:
    VexalLookAndFeel lookAndFeel;
    GateReading gateCallback;
    juce::Atomic<int> gateState { 0 };

    JUCE_DECLARE_NON_COPYABLE (VexalFreezeSlider)
};

// The "LEVELS" panel of the Processing and Loudness tabs: the two-channel level meter, the
// freeze-gate threshold beside it, and the toggle that chooses whether the processor meters its
// input or its processed output. The toggle's state is kept in the state tree, one property per
// tab.
class VexalLevels : public juce::Component, private juce::Button::Listener
{
public:
    VexalLevels (DirevezuzU2vAudioProcessor& processor, tab_type tab);
    ~VexalLevels() override;

    void resized() override;

    // Takes the toggle's state from the state tree, without telling the processor.
    void loadButtonState();

    // Whether the panel meters the processed output (true) or the input.
    bool getLevelsButtonState() const { return toggle.getToggleState(); }

    // Level meter, toggle, freeze slider.
    std::vector<juce::Component*> getComps();

    static constexpr int topMargin = 7;
    static constexpr int meterStripHeight = 346;
    static constexpr int freezeSliderWidth = 18;

private:
    void buttonClicked (juce::Button*) override;

    DirevezuzU2vAudioProcessor& audioProcessor;
    const tab_type tabType;
    VexalLevelsMeter meter;
    VexalTextButton toggle { "Input", "Output", true };
    // Declared before its attachment, which detaches from it when it is destroyed.
    VexalFreezeSlider freezeSlider;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexalLevels)
};

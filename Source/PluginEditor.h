#pragma once

#include <JuceHeader.h>

#include "GUI/GUI.h"

class DirevezuzU2vAudioProcessor;

// The plug-in's window content: the editor's components laid out once at 1000 x 710 and scaled as
// a whole to the window's width (750 to 1250 pixels, fixed aspect ratio). The scale is kept in the
// state tree, so the editor reopens at the size it was left.
class DirevezuzU2vAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit DirevezuzU2vAudioProcessorEditor (DirevezuzU2vAudioProcessor& processorToEdit);
    ~DirevezuzU2vAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // The scale to open at, from the stored value: a project or preset from elsewhere may hold
    // anything, so a value that is not a finite number gives the normal size and any other is
    // limited to the sizes the editor can take.
    static float sizeRatioFromState (const juce::var& stored);

    static constexpr float minimumSizeRatio = 0.75f;
    static constexpr float maximumSizeRatio = 1.25f;

private:
    DirevezuzU2vAudioProcessor& audioProcessor;
    GUI gui;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirevezuzU2vAudioProcessorEditor)
};

#pragma once

#include <JuceHeader.h>

#include "GUI/GUI.h"

class DirevezuzU2vAudioProcessor;

// The plug-in's window content: the editor's components laid out once at 1000 x 710 and scaled as
// a whole to fit the window, centred on the background colour. The editor's own corner and hosts
// that ask for its constraints keep it between 750 and 1250 pixels wide at the fixed aspect ratio;
// a host that sets any other size gets the whole content, drawn as large as fits (at most 1.25
// times), with margins. The scale is kept in the state tree, so the editor reopens at the size it
// was left.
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

    // The editor's size for a scale: the layout's width and height times the scale, truncated to
    // whole pixels (a hair of tolerance keeps a stored 0.8 from opening at 799 wide through single
    // precision's rounding).
    static juce::Rectangle<int> sizeForRatio (float ratio, float layoutHeight);

    // Where the content goes in an editor of the given size.
    struct Placement
    {
        // What the content is drawn at: as large as fits wholly in the editor, at most the largest
        // scale.
        float scale = 1.0f;
        // The content's top left in the editor, in whole pixels: centred in the margins.
        juce::Point<int> origin;
        // What the state keeps, for the editor to reopen at: the scale the content fits the editor
        // at, limited to the sizes the editor opens at. Where the size is one the editor opens at
        // for the stored scale, the stored scale, so that reopening never creeps by a pixel.
        float sizeRatio = 1.0f;
    };

    static Placement placeContent (int width, int height, float layoutHeight, float storedRatio);

    static constexpr float minimumSizeRatio = 0.75f;
    static constexpr float maximumSizeRatio = 1.25f;

private:
    DirevezuzU2vAudioProcessor& audioProcessor;
    GUI gui;

    float layoutHeight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirevezuzU2vAudioProcessorEditor)
};

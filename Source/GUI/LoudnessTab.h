#pragma once

#include <JuceHeader.h>

#include "LevelsSource.h"

// The loudness page of the editor.
class LoudnessTab : public juce::Component
{
public:
    explicit LoudnessTab (DirevezuzU2vAudioProcessor& processor);
    ~LoudnessTab() override;

    // Whether the page's levels panel meters the processed output (true) or the input.
    bool getLevelsButtonState() const { return levels.showsOutput(); }

    // Takes the levels panel's source from the state tree, without telling the processor.
    void loadLevelsButtonState() { levels.load(); }

    void paint (juce::Graphics&) override;

private:
    LevelsSource levels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessTab)
};

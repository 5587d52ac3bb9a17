#include "LoudnessTab.h"

#include "LookAndFeel/VexalColours.h"

LoudnessTab::LoudnessTab (DirevezuzU2vAudioProcessor& processor) : levels (processor, loudnessTab)
{
    setSize (1000, 685);
}

LoudnessTab::~LoudnessTab() = default;

void LoudnessTab::paint (juce::Graphics& g) { g.fillAll (vexalColours::lightBlack); }

#include "LoudnessTab.h"

#include "../PluginProcessor.h"
#include "LookAndFeel/VexalColours.h"

LoudnessTab::LoudnessTab (DirevezuzU2vAudioProcessor& processor) : audioProcessor (processor)
{
    loadLevelsButtonState();
    setSize (1000, 685);
}

LoudnessTab::~LoudnessTab() = default;

void LoudnessTab::loadLevelsButtonState()
{
    levelsShowOutput = static_cast<bool> (audioProcessor.apvts.state.getProperty (IDs::levelsToggleB));
}

void LoudnessTab::paint (juce::Graphics& g) { g.fillAll (vexalColours::lightBlack); }

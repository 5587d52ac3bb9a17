#include "ProcessingTab.h"

#include "../PluginProcessor.h"
#include "LookAndFeel/VexalColours.h"

ProcessingTab::ProcessingTab (DirevezuzU2vAudioProcessor& processor) : audioProcessor (processor)
{
    loadLevelsButtonState();
    setSize (1000, 685);
}

ProcessingTab::~ProcessingTab() = default;

void ProcessingTab::loadLevelsButtonState()
{
    levelsShowOutput = static_cast<bool> (audioProcessor.apvts.state.getProperty (IDs::levelsToggleA));
}

void ProcessingTab::paint (juce::Graphics& g) { g.fillAll (vexalColours::lightBlack); }

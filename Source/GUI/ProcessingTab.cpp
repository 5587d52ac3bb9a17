#include "ProcessingTab.h"

#include "LookAndFeel/VexalColours.h"

ProcessingTab::ProcessingTab (DirevezuzU2vAudioProcessor& processor) : levels (processor, processingTab)
{
    setSize (1000, 685);
}

ProcessingTab::~ProcessingTab() = default;

void ProcessingTab::paint (juce::Graphics& g) { g.fillAll (vexalColours::lightBlack); }

#include "CodecTab.h"

#include "LookAndFeel/VexalColours.h"

CodecTab::CodecTab (DirevezuzU2vAudioProcessor& processor) : audioProcessor (processor) { setSize (1000, 685); }

CodecTab::~CodecTab() = default;

void CodecTab::paint (juce::Graphics& g) { g.fillAll (vexalColours::lightBlack); }

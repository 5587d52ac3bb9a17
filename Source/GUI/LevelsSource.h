#pragma once

#include <JuceHeader.h>

#include "../PluginProcessor.h"

// Which signal a tab's levels panel meters, the processor's input or its processed output, as the
// state tree keeps it for that tab (levelsToggleA for the Processing tab, levelsToggleB for the
// Loudness tab).
class LevelsSource
{
public:
    LevelsSource (DirevezuzU2vAudioProcessor& processor, tab_type tab);

    bool showsOutput() const { return output; }

    // Reads the tab's property from the state tree, without telling the processor.
    void load();

private:
    DirevezuzU2vAudioProcessor& audioProcessor;
    tab_type tabType;
    bool output = false;
};

/*
 * Reads a tab's levels source, input or output, from the processor's state tree when constructed
 * and again on each load.
 */
#include "LevelsSource.h"

LevelsSource::LevelsSource (DirevezuzU2vAudioProcessor& processor, tab_type tab)
    : audioProcessor (processor), tabType (tab)
{
    load();
}

void LevelsSource::load()
{
    const auto& property = tabType == processingTab ? IDs::levelsToggleA : IDs::levelsToggleB;
    output = static_cast<bool> (audioProcessor.apvts.state.getProperty (property));
}

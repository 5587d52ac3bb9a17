#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace dzhost
{
// One program list as a VST 3 host reads it through the plug-in's unit information.
struct ProgramList
{
    juce::int32 id = 0;
    juce::String name;
    std::vector<juce::String> programs; // the name of each program, in order
};

// The program lists of a loaded VST 3 instance, read from its component's unit information the way
// a host that lists programs reads them. Empty when the plug-in offers no unit information.
std::vector<ProgramList> readProgramLists (juce::AudioPluginInstance& instance);
} // namespace dzhost

#pragma once

#include <juce_core/juce_core.h>

namespace dzhost
{
// The plug-in's factory presets, embedded in the tool from the same documents the plug-in embeds.
juce::StringArray factoryPresetNames();

// A preset document: a factory preset by name, or a preset file by path. Throws HostError when
// neither exists or the document is not a preset of this plug-in.
juce::String readPresetDocument (const juce::String& nameOrPath);

// The component state that carries a preset document: the framework's binary XML form, which the
// plug-in restores like a state saved by a host.
juce::MemoryBlock componentStateFromPreset (const juce::String& document);
} // namespace dzhost

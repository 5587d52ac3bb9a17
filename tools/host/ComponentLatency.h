#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace dzhost
{
// The latency a loaded VST 3 instance reports through its audio processor interface now, asked
// directly as a host asks it after activating the plug-in; nothing when it offers no such interface.
// The framework's hosted instance keeps its own copy, which it reads before the plug-in is activated
// (and so prepared) and corrects only when the plug-in's change message arrives from the plug-in's
// own message thread.
std::optional<int> readReportedLatency (juce::AudioPluginInstance& instance);
} // namespace dzhost

#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace dzhost
{
// A host parameter as the host sees it. VST 3 hands the host only normalised values, step counts
// and texts; plain values are read from the parameter's own text where that is a number, and are
// the step index for a switch whose texts are words (such as "On" and "Off").
struct HostParameter
{
    juce::AudioProcessorParameter* parameter = nullptr;
    int index = 0;
    juce::String name;
    juce::String label;
    juce::String vst3Id;
    bool isBypass = false;
    bool isAutomatable = false;
    bool isDiscrete = false;
    int stepCount = 0; // the VST 3 step count: 0 for a continuous parameter
    bool hasNumericText = false;
    double minimum = 0.0;
    double maximum = 1.0;
    std::optional<double> step; // absent when the host sees no step
    float defaultNormalised = 0.0f;
    double defaultPlain = 0.0;
    juce::String defaultText;

    double plainOf (float normalised) const;
    juce::String textOf (float normalised) const;

    // The normalised value for a plain one, converted by the parameter itself; throws HostError
    // when the value lies outside the parameter's range or between a switch's positions.
    float normalisedOf (double plain) const;
};

// A setting as applied, for the summary.
struct AppliedSetting
{
    juce::String name;
    float normalised = 0.0f;
    juce::String text;
};

// One plug-in instance loaded from a bundle through JUCE's VST 3 hosting, on the message thread.
class HostedPlugin
{
public:
    // Loads the bundle's plug-in; throws HostError when the bundle holds none or it fails to load.
    explicit HostedPlugin (const juce::File& bundle);
    ~HostedPlugin();

    juce::AudioPluginInstance& instance() { return *plugin; }
    const juce::PluginDescription& description() const { return pluginDescription; }

    const std::vector<HostParameter>& parameters() const { return hostParameters; }
    const HostParameter* findParameter (const juce::String& name) const;
    const HostParameter* bypassParameter() const;

    // Applies the settings and the host bypass; throws HostError on an unknown parameter or a
    // value out of range, before anything has been changed.
    std::vector<AppliedSetting> apply (const InstanceOptions& options);

    bool acceptsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

    // Sets a mono or stereo layout and prepares for processing.
    void prepare (double sampleRate, int maximumBlockSize, int channels);
    void process (juce::AudioBuffer<float>& buffer);
    void release();

    bool isHostBypassed() const { return hostBypassed; }

    // The state the plug-in's component writes and reads: the blob a host keeps in its project.
    juce::MemoryBlock getComponentState();
    void setComponentState (const juce::MemoryBlock& blob);

private:
    juce::VST3PluginFormat format;
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<HostParameter> hostParameters;
    juce::MidiBuffer midi;
    bool prepared = false;
    bool hostBypassed = false;

    void describeParameters();
};

juce::String layoutName (const juce::AudioChannelSet& set);
} // namespace dzhost

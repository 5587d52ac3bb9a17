#pragma once

#include <JuceHeader.h>

// Saves and loads presets and keeps the current-preset bookkeeping in the state tree.
class PresetManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetLoadingStarted() {}
        virtual void presetLoadingFinished() {}
        virtual void currentPresetChanged (const juce::String& /*newPresetName*/) {}
    };

    explicit PresetManager (juce::AudioProcessorValueTreeState& apvts);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::ListenerList<Listener> listeners;
};

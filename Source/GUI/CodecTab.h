#pragma once

#include <JuceHeader.h>

class DirevezuzU2vAudioProcessor;

// The codec page of the editor.
class CodecTab : public juce::Component
{
public:
    explicit CodecTab (DirevezuzU2vAudioProcessor& processor);
    ~CodecTab() override;

    void paint (juce::Graphics&) override;

private:
    [[maybe_unused]] DirevezuzU2vAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CodecTab)
};

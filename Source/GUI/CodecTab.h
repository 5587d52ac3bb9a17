#pragma once

#include <JuceHeader.h>

#include "TolvarineLogo.h"

#include <atomic>

class DirevezuzU2vAudioProcessor;

// The codec page of the editor: four radio toggles for the lossy codec the programme goes through
// ("CODEC"), the "Mono Bass" toggle, the page title and the product logo. The toggles write both
// parameters through the processor and follow every change of them, from any source, on the
// message thread.
class CodecTab : public juce::Component, public juce::AudioProcessorValueTreeState::Listener, private juce::Timer
{
public:
    explicit CodecTab (DirevezuzU2vAudioProcessor& processor);
    ~CodecTab() override;

    // Sets the five toggles from the processor's current values, without notification, so that
    // nothing is written back. Message thread only.
    void reloadTabFromState();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Any thread: the parameter state calls it on the thread that changed the parameter.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static constexpr int numCodecs = 4;
    static constexpr int codecRadioGroup = 1;

    // The codec toggle of an index (0 "Off" to 3 "MP3 128 KBPS"), the "Mono Bass" toggle, the logo.
    juce::ToggleButton& getCodecButton (int index) { return *codecButtons.getUnchecked (index); }
    juce::ToggleButton& getMonoBassButton() { return monoBassButton; }
    juce::Component& getProductLogo() { return productLogo; }

    // How often a change made on another thread is looked for.
    static constexpr int reloadIntervalMs = 20;

private:
    DirevezuzU2vAudioProcessor& audioProcessor;
    juce::ToggleButton offButton { "Off" };
    juce::ToggleButton aacButton { "AAC 128 KBPS or higher" };
    juce::ToggleButton heaacButton { "HEAAC / XEAAC(32 to 96KBPS) / HD Radio" };
    juce::ToggleButton mp3Button { "MP3 128 KBPS" };
    juce::Array<juce::ToggleButton*> codecButtons;
    juce::ToggleButton monoBassButton { "Mono Bass" };
    juce::String tabTitle { "CODEC MIRANTE" };
    TolvarineLogo productLogo;

    // Raised by a change on another thread, taken by the timer on the message thread.
    std::atomic<bool> reloadPending { false };

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CodecTab)
};

#pragma once

#include <JuceHeader.h>

#include "../PluginProcessor.h"
#include "TabPanels.h"
#include "TolvarineLogo.h"
#include "VexalButtons.h"
#include "VexalKnobs.h"
#include "VexalLevels.h"
#include "VexalMeters.h"

#include <vector>

// The processing page of the editor: the levels panel; the gain of the four compressor bands with
// a gate lamp under each; the limiter and leveller gains and the loudness readings; the knobs of
// the first six parameters, the "Tolvarine Bass" and "Gate to Zero" toggles and the logo.
//
// The band meters' scale follows "Gate to Zero". The parameter may change on any thread (a host's
// automation, the audio thread): its listener only stores the new state and raises a flag, and the
// page's timer applies it on the message thread.
class ProcessingTab : public juce::Component, private juce::AudioProcessorValueTreeState::Listener, private juce::Timer
{
public:
    explicit ProcessingTab (DirevezuzU2vAudioProcessor& processor);
    ~ProcessingTab() override;

    // Whether the page's levels panel meters the processed output (true) or the input.
    bool getLevelsButtonState() const { return levels.getLevelsButtonState(); }

    // Takes the levels panel's source from the state tree, without telling the processor.
    void loadLevelsButtonState() { levels.loadButtonState(); }

    // Reads "Gate to Zero" and applies the band meters' scale at once.
    void reloadTabFromState();

    // Band meters on -40 to 0 dB while "Gate to Zero" is on, on -20 to +20 dB while it is off.
    void updateGRMeterScaling();

    // Bass toggle, gate toggle, levels panel, logo, "GATE OVERRIDE" caption.
    std::vector<juce::Component*> getComps();

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numKnobs = 6;
    static constexpr int numBands = 4;

private:
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    VexalLevels levels;
    DirevezuzU2vAudioProcessor& audioProcessor;
    juce::OwnedArray<VexalRotarySlider> knobs;
    juce::OwnedArray<VexalLabel> captions;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    VexalTextButton bassToggle { "Tolvarine Bass", "Tolvarine Bass", true };
    VexalTextButton gateToggle { "Gate to Zero", "Gate Freeze", true };
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> toggleAttachments;
    juce::OwnedArray<VexalGRMeter> gainMeters;
    juce::OwnedArray<VexalGateMeter> gateLamps;
    juce::OwnedArray<VexalLUFSReading> readings;
    TolvarineLogo logo;
    FreezeLabel gateOverride;
    juce::Atomic<bool> scaleChanged { false };
    juce::Atomic<bool> gateToZeroOn { false };
    const TabBackground background { { "LEVELS", "DYNAMICS METERING", "FINAL", "PERSONALIZE" } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingTab)
};

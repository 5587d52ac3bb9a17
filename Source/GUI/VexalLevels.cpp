/*
 * The freeze-gate slider polls its gate reading every 20 ms and colours its thumb by it. The
 * levels panel connects the meter's four readings and the slider's gate to the processor, and
 * attaches the slider to the freeze-gate threshold parameter. It lays the meter and slider out
 * side by side in a strip, with the toggle in the space below. Clicking the toggle tells the
 * processor which signal this tab meters and hides the slider while the output is metered.
 * loadButtonState restores the toggle from the state tree without sending a notification.
 */
#include "VexalLevels.h"

#include "LookAndFeel/VexalColours.h"

VexalFreezeSlider::VexalFreezeSlider (GateReading gate) : gateCallback (std::move (gate))
{
    // The attachment replaces the range with the parameter's.
    setRange (-60.0, 0.0, 0.0);
    setSliderSnapsToMousePosition (false);
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // One full-range drag takes as many pixels as the meter's bars are tall, so dragging the wedge
    // tracks the scale beside it.
    setMouseDragSensitivity (VexalLevelsMeter::barsHeight);
    setLookAndFeel (&lookAndFeel);

    // Read once here so the thumb has the right colour before the first timer tick.
    updateGate();
    startTimer (20);
}

VexalFreezeSlider::~VexalFreezeSlider()
{
    stopTimer();
    // The look-and-feel is a member, destroyed before the Slider base, so the base must stop
    // pointing at it first.
    setLookAndFeel (nullptr);
}

void VexalFreezeSlider::updateGate()
{
    gateState = gateCallback();
    // Any non-zero gate state counts as engaged.
    setColour (juce::Slider::thumbColourId, gateState.get() != 0 ? vexalColours::blue : vexalColours::grey);
    repaint();
}

void VexalFreezeSlider::timerCallback()
{
    // Repaints only when the gate changes; updateGate reads the callback again, so it shows the
    // newest state.
    if (gateState.get() != gateCallback())
        updateGate();
}

//==============================================================================
VexalLevels::VexalLevels (DirevezuzU2vAudioProcessor& processor, tab_type tab)
    : audioProcessor (processor)
    , tabType (tab)
    , meter ([this] { return audioProcessor.getPeakLevel (0); }, [this] { return audioProcessor.getPeakLevel (1); },
             [this] { return audioProcessor.getRmsLevel (0); }, [this] { return audioProcessor.getRmsLevel (1); })
    , freezeSlider ([this] { return audioProcessor.getTolvarineProcessor().getGateStatus (0); })
{
    toggle.setTitle ("Input Output Meter Toggle");
    toggle.setOnColor (vexalColours::darkGrey);
    toggle.fitHeightToText = true;
    toggle.addListener (this);

    freezeSlider.setTitle (tvParamIDs[TvParam::freezeGateThreshold]);
    freezeSlider.setDescription (tvAccessibilityDescriptions[TvParam::freezeGateThreshold]);

    attachments.add (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.apvts, tvParamIDs[TvParam::freezeGateThreshold], freezeSlider));

    for (auto* component : getComps())
        addAndMakeVisible (component);

    loadButtonState();
}

VexalLevels::~VexalLevels() { toggle.removeListener (this); }

std::vector<juce::Component*> VexalLevels::getComps() { return { &meter, &toggle, &freezeSlider }; }

void VexalLevels::resized()
{
    auto area = getLocalBounds().withTrimmedTop (topMargin);
    auto strip = area.removeFromTop (meterStripHeight);

    // The meter's 70 px of bars sit in the middle of the panel, its scale labels to their right.
    const auto meterWidth =
        2 * VexalLevelsMeter::barWidth + (int) ((float) (getWidth() - 2 * VexalLevelsMeter::barWidth) / 2.0f);
    meter.setBounds (strip.removeFromRight (meterWidth));
    // The slider sits directly left of the meter, so its wedge points at the bars.
    freezeSlider.setBounds (strip.removeFromRight (freezeSliderWidth));
    toggle.setBounds (area);
}

void VexalLevels::buttonClicked (juce::Button*)
{
    const auto meterOutput = toggle.getToggleState();
    audioProcessor.toggleLevelsMeter (meterOutput, tabType);
    freezeSlider.setVisible (! meterOutput);
    // Lays out the panel again after the visibility change.
    resized();
}

void VexalLevels::loadButtonState()
{
    // Every tab other than processingTab reads levelsToggleB.
    const auto& property = tabType == processingTab ? IDs::levelsToggleA : IDs::levelsToggleB;
    // A missing property is a void var, which converts to false, so the input is metered.
    const auto meterOutput = static_cast<bool> (audioProcessor.apvts.state.getProperty (property));

    toggle.setToggleState (meterOutput, juce::dontSendNotification);
    freezeSlider.setVisible (! meterOutput);
    resized();
}

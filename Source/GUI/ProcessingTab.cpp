/*
 * Builds the processing page: one knob for each of the first numKnobs parameter rows, the bass and
 * gate-to-zero toggles, four band gain meters with their gate lamps, the final gain meters and the
 * loudness readings. A listener on "gate to zero" stores the new setting and raises a flag; the 50
 * Hz timer then rescales the band meters on the message thread. reloadTabFromState runs after the
 * listener is registered, so the first scale comes from the state and later changes come through
 * the flag.
 */
#include "ProcessingTab.h"

#include "LookAndFeel/VexalColours.h"

namespace
{
// Indexed by band, low to high, the same index passed to getBandGRLevel.
const char* const bandNames[ProcessingTab::numBands] = { "LOW", "MID", "PRES", "HIGH" };
} // namespace

ProcessingTab::ProcessingTab (DirevezuzU2vAudioProcessor& processor)
    : levels (processor, processingTab), audioProcessor (processor)
{
    auto& parameters = audioProcessor.apvts;
    auto& engine = audioProcessor.getTolvarineProcessor();

    // Knob i is parameter row i; each knob is a focus container, so keyboard focus stays inside
    // one knob before moving on.
    for (int row = 0; row < numKnobs; ++row)
        addParameterKnob (parameters, row, knobs, captions, knobAttachments)
            .setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    bassToggle.setTitle (tvParamIDs[TvParam::tolvarineBass]);
    bassToggle.setDescription (tvAccessibilityDescriptions[TvParam::tolvarineBass]);
    gateToggle.setTitle (tvParamIDs[TvParam::gateToZero]);
    gateToggle.setDescription (tvAccessibilityDescriptions[TvParam::gateToZero]);
    gateToggle.setOnColor (vexalColours::darkGrey);

    toggleAttachments.add (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        parameters, tvParamIDs[TvParam::tolvarineBass], bassToggle));
    toggleAttachments.add (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        parameters, tvParamIDs[TvParam::gateToZero], gateToggle));

    // Band meters go in first, so gainMeters[0..numBands-1] are the bands and numBands and
    // numBands + 1 are the final meters; updateGRMeterScaling and resized rely on this order.
    for (int band = 0; band < numBands; ++band)
        gainMeters.add (std::make_unique<VexalGRMeter> ([&engine, band] { return engine.getBandGRLevel (band); },
                                                        bandNames[band], -40.0f, 0.0f));

    addFinalGainMeters (engine, gainMeters);

    // Lamps 1 to 4 are the band gates, low to high; gate 0 is the freeze gate of the levels panel.
    for (int gate = 1; gate <= numBands; ++gate)
        gateLamps.add (std::make_unique<VexalGateMeter> ([&engine, gate] { return engine.getGateStatus (gate); }));

    addLoudnessReadings (engine, readings);

    for (auto* knob : knobs)
    {
        resetToDefaultOnCommandClick (*knob);
        addAndMakeVisible (knob);
    }

    for (auto* caption : captions)
        addAndMakeVisible (caption);

    for (auto* meter : gainMeters)
        addAndMakeVisible (meter);

    for (auto* lamp : gateLamps)
        addAndMakeVisible (lamp);

    for (auto* reading : readings)
        addAndMakeVisible (reading);

    // Added last, these components sit above the earlier ones in the z-order.
    for (auto* component : getComps())
        addAndMakeVisible (component);

    parameters.addParameterListener (tvParamIDs[TvParam::gateToZero], this);
    reloadTabFromState();
    startTimerHz (50);

    setSize (1000, 685);
}

ProcessingTab::~ProcessingTab()
{
    stopTimer();
    audioProcessor.apvts.removeParameterListener (tvParamIDs[TvParam::gateToZero], this);
}

std::vector<juce::Component*> ProcessingTab::getComps()
{
    return { &bassToggle, &gateToggle, &levels, &logo, &gateOverride };
}

void ProcessingTab::parameterChanged (const juce::String& parameterID, float newValue)
{
    // May run on the audio thread: store, then flag; the timer does the rest.
    if (parameterID != tvParamIDs[TvParam::gateToZero])
        return;

    // Any non-zero value counts as on.
    gateToZeroOn = newValue != 0.0f;
    scaleChanged = true;
}

void ProcessingTab::timerCallback()
{
    if (scaleChanged.compareAndSetBool (false, true))
        updateGRMeterScaling();
}

void ProcessingTab::reloadTabFromState()
{
    // Same rule as parameterChanged: any non-zero value is on.
    gateToZeroOn = audioProcessor.apvts.getRawParameterValue (tvParamIDs[TvParam::gateToZero])->load() != 0.0f;
    updateGRMeterScaling();
}

void ProcessingTab::updateGRMeterScaling()
{
    const auto gateToZero = gateToZeroOn.get();
    // On, the band meters span -40 to 0 dB; off, -20 to +20. The two final meters keep their own
    // scale.
    const auto minimum = gateToZero ? -40.0f : -20.0f;
    const auto maximum = gateToZero ? 0.0f : 20.0f;

    for (int band = 0; band < numBands; ++band)
        gainMeters[band]->setMeterScale (minimum, maximum);
}

void ProcessingTab::paint (juce::Graphics& g) { background.paint (g, getLocalBounds()); }

void ProcessingTab::resized()
{
    const TabPanels panels (getLocalBounds());
    const auto cell = panels.cell;

    levels.setBounds (panels.getLevelsPanel());

    // The band meters, each with its gate lamp below it.
    auto strip = TabPanels::getMeterStrip (panels.centre);
    // The meter takes 90% of the column and the lamp the rest, e.g. 270 and 30 px of 300.
    const auto meterHeight = (int) ((float) strip.getHeight() * 0.9f);
    const auto firstColumnLeft = strip.getX();
    const auto columnsBottom = strip.getBottom();

    for (int band = 0; band < numBands; ++band)
    {
        // After the loop strip.getX() is the right edge of the fourth column, used for the caption
        // below.
        auto column = strip.removeFromLeft (cell);
        gainMeters[band]->setBounds (column.removeFromTop (meterHeight).reduced (7, 0));
        gateLamps[band]->setBounds (column);
    }

    // The caption spans from 50 px inside the first column to 50 px before the fourth column ends:
    // with 100 px cells, 300 px wide, just under the columns.
    const auto captionLeft = firstColumnLeft + 50;
    gateOverride.setBounds (captionLeft, columnsBottom, strip.getX() - captionLeft - 50, 15);

    const auto final = panels.getFinal();
    gainMeters[numBands]->setBounds (final.limiter);
    gainMeters[numBands + 1]->setBounds (final.leveller);
    readings[0]->setBounds (final.integrated);
    readings[1]->setBounds (final.shortTerm);

    // The controls: the logo, six knobs, and the two toggles one above the other.
    const auto& controls = panels.controls;
    const auto logoBounds = panels.getLogo();
    const auto controlsHeight = controls.getBottom() - (controls.getY() + 11);
    // The toggles' column starts seven cells from the controls' left, shifted by the panel's
    // offset.
    const auto rightX = controls.getX() + 7 * cell + panels.getControlsOffset();
    logo.setBounds (logoBounds);

    // The knob row leaves 15 px after the logo and 15 px before the toggles.
    auto knobRow = juce::Rectangle<int> (logoBounds.getRight() + 15, controls.getY() + 11 + 15,
                                         rightX - logoBounds.getRight() - 30, controlsHeight - 15);
    const auto knobWidth = knobRow.getWidth() / numKnobs;

    for (int i = 0; i < numKnobs; ++i)
    {
        // The last knob takes the remainder of the division: 605 px for six knobs gives five of
        // 100 px and one of 105.
        const auto box = i < numKnobs - 1 ? knobRow.removeFromLeft (knobWidth) : knobRow;
        positionSliderLabel (box, knobs[i], captions[i]);
    }

    auto toggles = juce::Rectangle<int> (rightX, controls.getY() + 10, cell, controls.getHeight() - 20);
    // The top toggle gets the truncated half, e.g. 47 of 95 px, the bottom one the rest.
    bassToggle.setBounds (toggles.removeFromTop ((int) ((float) toggles.getHeight() / 2.0f)));
    gateToggle.setBounds (toggles);
}

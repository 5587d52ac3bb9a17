/*
 * Builds the loudness page and keeps it in step with the processor. The constructor makes the four
 * knobs from the parameter rows in knobRows, three loudness meters and the final gain meters and
 * readings that poll the engine, and the toggles bound to their parameters. It then registers the
 * "LUFS Target" listener before reloadTabFromState and the 50 Hz timer, so the first target comes
 * straight from the state and any later one arrives through the flag. The destructor undoes these
 * in reverse: timer first, then listener.
 */
#include "LoudnessTab.h"

#include "LookAndFeel/VexalColours.h"

namespace
{
// The knobs' rows of the parameter table, in the order the tab keeps them.
constexpr int knobRows[] = { TvParam::lufsTarget, TvParam::lufsDrive, TvParam::truePeak, TvParam::masterOut };
} // namespace

LoudnessTab::LoudnessTab (DirevezuzU2vAudioProcessor& processor)
    : levels (processor, loudnessTab), audioProcessor (processor)
{
    auto& parameters = audioProcessor.apvts;
    auto& engine = audioProcessor.getTolvarineProcessor();

    // Knobs and captions are created in knobRows order, so index 0 to 3 is LUFS Target, LUFS
    // Drive, True Peak, Master Out; resized places them by these indices.
    for (const auto row : knobRows)
        createSlider (row);

    // Each meter polls the engine through a lambda holding a reference to it, so the engine must
    // outlive the meters.
    loudnessMeters.add (std::make_unique<VexalLoudnessMeter> ([&engine] { return engine.getMomentaryLoudness(); },
                                                              "Momentary", -40.0f, 0.0f, true));
    loudnessMeters.add (std::make_unique<VexalLoudnessMeter> ([&engine] { return engine.getShortTermLoudness(); },
                                                              "Short Term", -40.0f, 0.0f, true));
    loudnessMeters.add (std::make_unique<VexalLoudnessMeter> ([&engine] { return engine.getIntegratedLoudness(); },
                                                              "Integrated", -40.0f, 0.0f, false));

    modeToggle.setTitle (tvParamIDs[TvParam::aesLoudnessMode]);
    modeToggle.setDescription (tvAccessibilityDescriptions[TvParam::aesLoudnessMode]);
    windowToggle.setTitle (tvParamIDs[TvParam::sixtySecondWindow]);
    windowToggle.setDescription (tvAccessibilityDescriptions[TvParam::sixtySecondWindow]);
    modeToggle.setOnColor (vexalColours::darkGrey);
    windowToggle.setOnColor (vexalColours::darkGrey);

    // The attachments are declared after the toggles, so they are destroyed first and never touch
    // a destroyed button.
    toggleAttachments.add (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        parameters, tvParamIDs[TvParam::aesLoudnessMode], modeToggle));
    toggleAttachments.add (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        parameters, tvParamIDs[TvParam::sixtySecondWindow], windowToggle));

    resetButton.setTitle ("Reset Loudness Meters");
    resetButton.fitHeightToText = true;
    resetButton.onClick = [this] { resetLoudness(); };

    // resized uses gainMeters[0] and [1] and readings[0] and [1], so these helpers must add at
    // least two of each.
    addFinalGainMeters (engine, gainMeters);
    addLoudnessReadings (engine, readings);

    addAndMakeVisible (levels);
    addAndMakeVisible (logo);

    for (auto* knob : knobs)
    {
        resetToDefaultOnCommandClick (*knob);
        addAndMakeVisible (knob);
    }

    for (auto* caption : captions)
        addAndMakeVisible (caption);

    for (auto* meter : loudnessMeters)
        addAndMakeVisible (meter);

    for (auto* button : getButtons())
        addAndMakeVisible (button);

    for (auto* meter : gainMeters)
        addAndMakeVisible (meter);

    for (auto* reading : readings)
        addAndMakeVisible (reading);

    // Registering before the reload means a change landing after the state is read still raises
    // the flag and reaches the meters on a later tick.
    parameters.addParameterListener (tvParamIDs[TvParam::lufsTarget], this);
    reloadTabFromState();
    startTimerHz (50);

    setSize (1000, 685);
}

LoudnessTab::~LoudnessTab()
{
    // Stopping the timer first keeps timerCallback from running during teardown; removing the
    // listener keeps the processor from calling into a destroyed page.
    stopTimer();
    audioProcessor.apvts.removeParameterListener (tvParamIDs[TvParam::lufsTarget], this);
}

void LoudnessTab::createSlider (int row)
{
    addParameterKnob (audioProcessor.apvts, row, knobs, captions, knobAttachments);
}

std::vector<juce::Component*> LoudnessTab::getButtons() { return { &modeToggle, &windowToggle, &resetButton }; }

void LoudnessTab::resetLoudness()
{
    // The engine restarts its measurement; the holds drop at once and rise again with the next polls.
    audioProcessor.resetMeters();

    for (auto* meter : loudnessMeters)
        meter->resetValueHold();
}

void LoudnessTab::parameterChanged (const juce::String& parameterID, float newValue)
{
    // May run on the audio thread: store, then flag; the timer does the rest.
    if (parameterID != tvParamIDs[TvParam::lufsTarget])
        return;

    target.store (newValue);
    targetChanged = true;
}

void LoudnessTab::timerCallback()
{
    // The flag is cleared only if it was set, and in the same step; several target changes between
    // two ticks collapse into one update carrying the latest stored value.
    if (targetChanged.compareAndSetBool (false, true))
        updateLUFSTarget();
}

void LoudnessTab::reloadTabFromState()
{
    target.store (audioProcessor.apvts.getRawParameterValue (tvParamIDs[TvParam::lufsTarget])->load());
    updateLUFSTarget();
}

void LoudnessTab::updateLUFSTarget()
{
    for (auto* meter : loudnessMeters)
        meter->setLUFSTarget (target.load());
}

void LoudnessTab::paint (juce::Graphics& g) { background.paint (g, getLocalBounds()); }

void LoudnessTab::resized()
{
    const TabPanels panels (getLocalBounds());
    const auto levelsBounds = panels.getLevelsPanel();
    levels.setBounds (levelsBounds);

    // Three loudness meters side by side, "Reset" under the middle one.
    auto strip = TabPanels::getMeterStrip (panels.centre);
    // The third is taken from the centre panel's width, not the strip's, and truncated: a width of
    // 300 gives 99, so the three columns take 297 px.
    const auto third = (int) ((float) panels.centre.getWidth() * 0.333f);
    // The meters take 94% of the strip's height, e.g. 376 of 400 px.
    const auto meterHeight = (int) ((float) strip.getHeight() * 0.94f);
    juce::Rectangle<int> columns[numMeters];

    for (int k = 0; k < numMeters; ++k)
    {
        columns[k] = strip.removeFromLeft (third);
        loudnessMeters[k]->setBounds (columns[k].withHeight (meterHeight));
    }

    // The button's top is a fixed 351 px below the levels panel's top, not tied to the meters'
    // height; only its x and width follow the middle column.
    resetButton.setBounds (columns[1].getX(), levelsBounds.getY() + 351, columns[1].getWidth(), 55);

    const auto final = panels.getFinal();
    gainMeters[0]->setBounds (final.limiter);
    gainMeters[1]->setBounds (final.leveller);
    readings[0]->setBounds (final.integrated);
    readings[1]->setBounds (final.shortTerm);

    // The controls: the logo, then six slots of 117 px: two knobs, the two toggles, two knobs.
    const auto& controls = panels.controls;
    const auto logoBounds = panels.getLogo();
    // The controls area is used from 11 px below its top down to its bottom.
    const auto controlsHeight = controls.getBottom() - (controls.getY() + 11);
    logo.setBounds (logoBounds);

    auto slots = juce::Rectangle<int> (logoBounds.getRight(), controls.getY() + 11 + 15,
                                       controls.getRight() - logoBounds.getRight(), controlsHeight - 15);
    // Integer division: any remainder of the width is left unused at the right.
    const auto slotWidth = slots.getWidth() / 6;
    // Each slot is centred 117 px wide in its share; with a 720 px row the shares are 120 px and
    // each box sits about 1 px in, while a share below 117 px would let boxes overlap.
    const auto nextSlot = [&]
    { return slots.removeFromLeft (slotWidth).withSizeKeepingCentre (117, slots.getHeight()); };

    // Each nextSlot call consumes the leftmost share, so the order of these six lines is the order
    // on screen.
    positionSliderLabel (nextSlot(), knobs[0], captions[0]);
    positionSliderLabel (nextSlot(), knobs[1], captions[1]);
    modeToggle.setBounds (nextSlot());
    windowToggle.setBounds (nextSlot());
    positionSliderLabel (nextSlot(), knobs[2], captions[2]);
    positionSliderLabel (nextSlot(), knobs[3], captions[3]);
}

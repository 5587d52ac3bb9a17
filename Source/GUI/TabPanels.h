#pragma once

#include <JuceHeader.h>

#include "VexalMeters.h"

#include <array>

class TolvarineProcessor;

// What the Processing and Loudness tabs have in common: four panels ("LEVELS" on the left, the
// tab's own metering in the middle, "FINAL" on the right, the controls along the bottom), the
// "FINAL" panel's limiter and leveller meters and loudness readings, and the logo at the left of
// the controls. Products are taken in single precision and truncated, as the tabs' layout tables
// are.
struct TabPanels
{
    explicit TabPanels (juce::Rectangle<int> bounds);

    juce::Rectangle<int> controls, levels, centre, final;
    int cell; // a quarter of the middle panel's width

    // Where the levels panel goes: the "LEVELS" panel below its title.
    juce::Rectangle<int> getLevelsPanel() const { return levels.withTrimmedTop (25); }

    // The top three quarters of a panel, centred 10 px above the panel's centre: the meters' strip.
    static juce::Rectangle<int> getMeterStrip (juce::Rectangle<int> panel);

    // The controls start this far right of the controls panel's left edge, so that eight cells
    // are centred in it.
    int getControlsOffset() const;
    juce::Rectangle<int> getLogo() const;

    // The "FINAL" panel: limiter ("LIM") and leveller ("LU G/R") meters side by side, the
    // integrated and short-term readings under them.
    struct Final
    {
        juce::Rectangle<int> limiter, leveller, integrated, shortTerm;
    };

    Final getFinal() const;
};

// The panels on the tab's background, each with its title above it.
class TabBackground
{
public:
    // Titles of the levels, middle, final and controls panels.
    explicit TabBackground (std::array<juce::String, 4> panelTitles);

    void paint (juce::Graphics& g, juce::Rectangle<int> bounds) const;

private:
    const std::array<juce::String, 4> titles;
    const juce::Font font;
};

// The "FINAL" panel's meters, as both tabs build them: "LIM" and "LU G/R" gain meters on -10 to
// 0 dB, and the "INTEGRATED " and "SHORT TERM " readings.
void addFinalGainMeters (TolvarineProcessor& engine, juce::OwnedArray<VexalGRMeter>& meters);
void addLoudnessReadings (TolvarineProcessor& engine, juce::OwnedArray<VexalLUFSReading>& readings);

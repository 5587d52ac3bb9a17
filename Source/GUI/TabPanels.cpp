/*
 * Splits a tab's bounds into its four panels, derives the logo's place and the "FINAL" panel's
 * layout from them, paints those panels with their titles, and builds the limiter, leveller and
 * loudness widgets that both tabs share. TabPanels is rebuilt from the bounds wherever it is
 * needed, so the background and the children placed with it agree as long as both start from the
 * same rectangle. The meters and readings reach the engine through lambdas that hold it by
 * reference, so the engine must outlive them.
 */
#include "TabPanels.h"

#include "../DSP/TolvarineProcessor.h"
#include "LookAndFeel/VexalColours.h"
#include "LookAndFeel/VexalFont.h"
#include "LookAndFeel/VexalText.h"

namespace
{
// Multiplies in float and truncates toward zero: 0.22 of 800 px gives 176.
int scaled (int length, float factor) { return (int) ((float) length * factor); }

// Indices passed to getBandGRLevel for the limiter's and the leveller's gain reduction.
enum EngineGain
{
    limiterGain = 4,
    levellerGain = 5
};
} // namespace

TabPanels::TabPanels (juce::Rectangle<int> bounds)
{
    // The width is read before any panel is cut, so the middle panel takes half the whole width,
    // not half of what the levels panel leaves. With 800 x 400 bounds the controls take the bottom
    // 100 px, then levels gets 176 px, the middle 400 px and final the remaining 224 px, each
    // inset by 5 px, so cell is a quarter of 390, which truncates to 97.
    const auto width = bounds.getWidth();

    controls = bounds.removeFromBottom (scaled (bounds.getHeight(), 0.25f)).reduced (5);
    levels = bounds.removeFromLeft (scaled (width, 0.22f)).reduced (5);
    centre = bounds.removeFromLeft (scaled (width, 0.5f)).reduced (5);
    final = bounds.reduced (5);
    cell = scaled (centre.getWidth(), 0.25f);
}

juce::Rectangle<int> TabPanels::getMeterStrip (juce::Rectangle<int> panel)
{
    const auto strip = panel.withHeight (scaled (panel.getHeight(), 0.75f));
    return strip.withCentre ({ strip.getCentreX(), panel.getCentreY() - 10 });
}

int TabPanels::getControlsOffset() const { return (int) ((float) controls.getCentreX() - (float) cell * 8.0f * 0.5f); }

juce::Rectangle<int> TabPanels::getLogo() const
{
    return { controls.getX() + getControlsOffset(), controls.getY() - 3, cell, controls.getHeight() };
}

TabPanels::Final TabPanels::getFinal() const
{
    auto strip = getMeterStrip (final);
    const auto meterHeight = scaled (strip.getHeight(), 0.9f);
    // The two columns are recentred at 28.5% and 71.4% of the strip's width, and each is one cell
    // wide.
    const juce::Point<int> limiterCentre { strip.getX() + scaled (strip.getWidth(), 0.285f), strip.getCentreY() };
    const juce::Point<int> levellerCentre { strip.getX() + scaled (strip.getWidth(), 0.714f), strip.getCentreY() };

    auto limiterColumn = strip.removeFromLeft (cell).withCentre (limiterCentre);
    auto levellerColumn = strip.removeFromRight (cell).withCentre (levellerCentre);

    Final layout;
    layout.limiter = limiterColumn.removeFromTop (meterHeight).reduced (7, 0);
    layout.leveller = levellerColumn.removeFromTop (meterHeight).reduced (7, 0);

    // The readings start right under the meters and span from the limiter column's left edge to
    // the leveller column's right edge, 40 px each.
    auto readings = limiterColumn.withRight (levellerColumn.getRight()).withHeight (80);
    layout.integrated = readings.removeFromTop (40);
    layout.shortTerm = readings;
    return layout;
}

//==============================================================================
TabBackground::TabBackground (std::array<juce::String, 4> panelTitles)
    : titles (std::move (panelTitles)), font (getRoboto().withPointHeight (18.0f))
{
}

void TabBackground::paint (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    g.fillAll (vexalColours::lightBlack);

    const TabPanels panels (bounds);
    const std::array<juce::Rectangle<int>, 4> areas { panels.levels, panels.centre, panels.final, panels.controls };

    g.setColour (vexalColours::softblack);

    for (const auto& area : areas)
        g.fillRect (area);

    // Each title is centred on a 10 px strip near the top of its panel and overhangs it evenly.
    g.setFont (font);
    g.setColour (vexalColours::brightGrey);

    for (size_t i = 0; i < areas.size(); ++i)
        drawFittedLine (g, titles[i], areas[i].reduced (10).removeFromTop (10), juce::Justification::centred);
}

//==============================================================================
void addFinalGainMeters (TolvarineProcessor& engine, juce::OwnedArray<VexalGRMeter>& meters)
{
    meters.add (std::make_unique<VexalGRMeter> ([&engine] { return engine.getBandGRLevel (limiterGain); }, "LIM",
                                                -10.0f, 0.0f));
    meters.add (std::make_unique<VexalGRMeter> ([&engine] { return engine.getBandGRLevel (levellerGain); }, "LU G/R",
                                                -10.0f, 0.0f));
}

void addLoudnessReadings (TolvarineProcessor& engine, juce::OwnedArray<VexalLUFSReading>& readings)
{
    readings.add (std::make_unique<VexalLUFSReading> ([&engine] { return engine.getIntegratedLoudness(); },
                                                      "INTEGRATED ", -60.0f, 0.0f));
    readings.add (std::make_unique<VexalLUFSReading> ([&engine] { return engine.getShortTermLoudness(); },
                                                      "SHORT TERM ", -60.0f, 0.0f));
}

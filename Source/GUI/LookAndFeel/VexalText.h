#pragma once

#include <JuceHeader.h>

// One-line texts of the editor: captions, names, readings, button and menu texts. Each is drawn
// whole in the graphics context's current font: a text wider than its strip is squeezed
// horizontally just enough to fit (never cut at the strip's or the component's edge, never
// shortened with an ellipsis, never wrapped); a text that fits is drawn exactly as the framework's
// drawFittedText or drawSingleLineText draws it.

// A line placed in a strip by the justification, as Graphics::drawFittedText places one line.
void drawFittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> strip,
                     juce::Justification justification);

// A line placed on a baseline, as Graphics::drawSingleLineText places it: x is the line's left end,
// centre or right end (the horizontal flags of the justification). A line wider than maxWidth is
// squeezed to maxWidth, about the same point.
void drawLineOnBaseline (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                         juce::Justification justification, float maxWidth);

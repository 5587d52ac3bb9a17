#include "VexalText.h"

#include <limits>

void drawFittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> strip,
                     juce::Justification justification)
{
    if (text.isEmpty() || strip.isEmpty() || ! g.clipRegionIntersects (strip))
        return;

    // Line breaks would start new lines: a name typed with one still shows on one line.
    const auto line = text.containsAnyOf ("\r\n") ? text.replaceCharacters ("\r\n", "  ") : text;

    // The framework squeezes a line to exactly the strip's width when the line's width times the
    // lowest horizontal scale allowed is below the strip's width, and cuts it with an ellipsis
    // otherwise. Allowing half the scale the line needs keeps it on the squeezing side whatever
    // the rounding of this measurement; a line that fits is placed as always, whatever the lowest
    // scale allowed.
    const auto stripWidth = (float) strip.getWidth();
    const auto lineWidth = g.getCurrentFont().getStringWidthFloat (line);
    const auto lowestScale =
        lineWidth > 0.0f ? juce::jlimit (std::numeric_limits<float>::min(), 1.0f, 0.5f * stripWidth / lineWidth) : 1.0f;

    g.drawFittedText (line, strip, justification, 1, lowestScale);
}

void drawLineOnBaseline (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                         juce::Justification justification, float maxWidth)
{
    if (text.isEmpty())
        return;

    const auto font = g.getCurrentFont();
    const auto lineWidth = font.getStringWidthFloat (text);

    if (lineWidth <= maxWidth || maxWidth <= 0.0f)
    {
        g.drawSingleLineText (text, x, baselineY, justification);
        return;
    }

    // Squeezed through the font, so the line keeps the framework's placement about x.
    g.setFont (font.withHorizontalScale (font.getHorizontalScale() * maxWidth / lineWidth));
    g.drawSingleLineText (text, x, baselineY, justification);
    g.setFont (font);
}

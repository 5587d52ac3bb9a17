#include "VexalFont.h"

#include <BinaryData.h>

#include <cmath>

juce::Font getRoboto()
{
    // Made from the embedded file, so text looks the same on every machine whatever fonts it has.
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoRegular_ttf, BinaryData::RobotoRegular_ttfSize);

    return juce::Font (typeface);
}

int getTextWidth (const juce::Font& font, const juce::String& text)
{
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}

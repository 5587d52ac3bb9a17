#pragma once

#include <JuceHeader.h>

// A font on the embedded Roboto Regular typeface at the framework's default height; callers set
// the size with withPointHeight. The typeface is created once, on the first call, and released
// when the framework shuts down.
juce::Font getRoboto();

// The width of a text in a font in whole pixels, rounded up: text drawn without horizontal
// squeezing into a strip narrower than itself by a fraction of a pixel is cut short.
int getTextWidth (const juce::Font& font, const juce::String& text);

#pragma once

#include <JuceHeader.h>

// A font on the embedded Roboto Regular typeface at the framework's default height; callers set
// the size with withPointHeight. The typeface is created once, on the first call.
juce::Font getRoboto();

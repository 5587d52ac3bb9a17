#pragma once

#include <JuceHeader.h>

// The editor's palette (ARGB). Every widget takes its colours from here or from the framework's
// named colours.
namespace vexalColours
{
inline const juce::Colour blue { 0xfa3682d9 };
inline const juce::Colour grey { 0xe1868686 };
inline const juce::Colour darkGrey { 0xff424242 };
inline const juce::Colour lightGrey { 0xe1555555 };
inline const juce::Colour brightGrey { 0xffb9b9be };
inline const juce::Colour transLightGrey { 0x506b6b6b };
inline const juce::Colour transBlueGrey { 0x7851575e };
inline const juce::Colour clearGrey { 0xfa6b6b6b };
inline const juce::Colour blueGrey { 0xff51575e };
inline const juce::Colour softblack { 0xff13161a };
inline const juce::Colour lightBlack { 0xff2d2d2d };
inline const juce::Colour yellow { 0xaaa4996e };
inline const juce::Colour orange { 0xfffcb83f };
inline const juce::Colour red { 0xccc92c1e };
} // namespace vexalColours

// The colour of a held peak against a threshold: grey well below it, orange within 1 dB under it,
// and the framework's opaque red (not the palette's) at or above it.
inline juce::Colour getPeakHoldColor (const float& value, const float& threshold)
{
    if (value < threshold - 1.0f)
        return vexalColours::brightGrey;

    if (value < threshold)
        return vexalColours::orange;

    return juce::Colours::red;
}

// The colour of a held loudness against the target. Above the target it turns red only once the
// caller's over-target counter has reached the limit (750 polls of 20 ms: fifteen seconds), so a
// short excursion over the target stays orange.
inline juce::Colour getLUFSHoldColor (const float& value, const float& target, const int& limit, const int& count)
{
    jassert (limit == 750);

    if (value < target - 1.0f)
        return vexalColours::brightGrey;

    if (value < target + 0.2f)
        return vexalColours::orange;

    return count >= limit ? juce::Colours::red : vexalColours::orange;
}

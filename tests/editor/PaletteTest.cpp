#include "GUI/LookAndFeel/VexalColours.h"
#include "GUI/LookAndFeel/VexalFont.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 brightGrey = 0xffb9b9be;
constexpr juce::uint32 orange = 0xfffcb83f;
constexpr juce::uint32 opaqueRed = 0xffff0000;

struct PeakCase
{
    float value;
    float threshold;
    juce::uint32 expected;
};

// Both comparisons are strict: threshold - 1 is already orange, the threshold itself already red.
const PeakCase peakCases[] = {
    { -1.5f, 0.0f, brightGrey },  { -1.0001f, 0.0f, brightGrey }, { -1.0f, 0.0f, orange },
    { -0.5f, 0.0f, orange },      { -0.0001f, 0.0f, orange },     { 0.0f, 0.0f, opaqueRed },
    { 12.0f, 0.0f, opaqueRed },   { -17.0f, -16.0f, orange },     { -16.0f, -16.0f, opaqueRed },
    { -61.0f, 0.0f, brightGrey },
};

struct LoudnessCase
{
    float value;
    float target;
    int count;
    juce::uint32 expected;
};

// Target -16: below -17 grey; from -17 up to below -15.8 orange; from -15.8 on orange until the
// over-target counter has reached the limit, red from then on.
const LoudnessCase loudnessCases[] = {
    { -17.5f, -16.0f, 0, brightGrey },  { -17.0f, -16.0f, 0, orange },     { -16.5f, -16.0f, 0, orange },
    { -15.9f, -16.0f, 749, orange },    { -15.8f, -16.0f, 0, orange },     { -15.8f, -16.0f, 749, orange },
    { -15.8f, -16.0f, 750, opaqueRed }, { -3.0f, -16.0f, 751, opaqueRed }, { -17.5f, -16.0f, 750, brightGrey },
    { -9.0f, -8.0f, 750, orange },      { -7.8f, -8.0f, 750, opaqueRed },  { -41.0f, -16.0f, 750, brightGrey },
};
} // namespace

TEST (Palette, PeakHoldColourAtItsBoundaries)
{
    for (const auto& c : peakCases)
        EXPECT_EQ (getPeakHoldColor (c.value, c.threshold).getARGB(), c.expected)
            << "value " << c.value << " threshold " << c.threshold;
}

TEST (Palette, LoudnessHoldColourAtItsBoundaries)
{
    constexpr int limit = 750;

    for (const auto& c : loudnessCases)
        EXPECT_EQ (getLUFSHoldColor (c.value, c.target, limit, c.count).getARGB(), c.expected)
            << "value " << c.value << " target " << c.target << " count " << c.count;
}

TEST (Palette, RobotoIsTheEmbeddedTypeface)
{
    const auto font = getRoboto().withPointHeight (15.0f);
    EXPECT_EQ (font.getTypefaceName(), "Roboto");
    EXPECT_EQ (font.getTypefaceStyle(), "Regular");
    // The same typeface object every time: it is made once from the embedded file.
    EXPECT_EQ (getRoboto().getTypefacePtr().get(), getRoboto().getTypefacePtr().get());
    EXPECT_GT (font.getStringWidthFloat ("Tolvarine"), 0.0f);
}

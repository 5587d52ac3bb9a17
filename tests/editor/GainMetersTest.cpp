/*
 * Tests the gain-reduction meter and the gate lamp by driving each one's timer callback directly
 * against a fake reading, then checking the laid-out rectangles and the pixels of a snapshot.
 * GRMeterRig pairs a meter with its FakeReading, so that poll sets the value the meter's callback
 * returns before the meter reads it. The tick tables give each expected tick's distance up from
 * the bar's bottom, and expectScale checks them from the bar's bottom-right over its 250-pixel
 * height. Repaint counting and allocation counting cover the rule that a poll with an unchanged
 * reading costs nothing.
 */
#include "MeterTestSupport.h"

#include "AllocationCounter.h"

using namespace meter_test;

namespace
{
const auto grFill = vexalColours::lightBlack.overlaidWith (vexalColours::blue);

// A gain meter as the tabs lay it out (107 x 288): its bar is (36, 22, 35, 250).
struct GRMeterRig
{
    // Owned before the meter, so the callback the meter is built with reads a live value.
    FakeReading reading;
    VexalGRMeter meter;

    GRMeterRig (float rangeMinimum, float rangeMaximum, juce::String name = "LOW")
        : meter (reading.callback(), name, rangeMinimum, rangeMaximum)
    {
        // Stopped so only poll triggers the callback and each case sees exactly the reading it
        // set.
        meter.stopTimer();
        meter.setSize (107, 288);
    }

    void poll (float value)
    {
        // Set before the callback runs; in the other order, the meter would read the previous
        // case's value.
        reading.value = value;
        meter.timerCallback();
    }
};

// Centred across the 107-pixel width: (107 - 35) / 2 = 36.
const juce::Rectangle<int> grBar { 36, 22, 35, 250 };

// Six ticks, 2 dB apart, over a 250-pixel bar: 250 / 5 = 50 pixels per step.
const TickCase tenDecibelTicks[] = {
    { 0.0f, 5.0f, false, "-10" }, { 50.0f, 5.0f, false, "-8" }, { 100.0f, 5.0f, false, "-6" },
    { 150.0f, 5.0f, true, "-4" }, { 200.0f, 5.0f, true, "-2" }, { 250.0f, 5.0f, true, "  0" },
};

// Nine ticks 250 / 8 = 31.25 pixels apart; only every other one, 10 dB apart, has a label and a
// 5.0 rather than a 2.5 second field.
const TickCase plusMinusTwentyTicks[] = {
    { 0.0f, 5.0f, false, "-20" },     { 31.25f, 2.5f, false, nullptr }, { 62.5f, 5.0f, false, "-10" },
    { 93.75f, 2.5f, false, nullptr }, { 125.0f, 5.0f, true, "  0" },    { 156.25f, 2.5f, true, nullptr },
    { 187.5f, 5.0f, true, "+10" },    { 218.75f, 2.5f, true, nullptr }, { 250.0f, 5.0f, true, "+20" },
};

// Same positions as the ±20 layout but labelled -40 to 0; this table is expected for every minimum
// other than -10 and -20, labels included.
const TickCase fortyDecibelTicks[] = {
    { 0.0f, 5.0f, false, "-40" },     { 31.25f, 2.5f, false, nullptr }, { 62.5f, 5.0f, false, "-30" },
    { 93.75f, 2.5f, false, nullptr }, { 125.0f, 5.0f, true, "-20" },    { 156.25f, 2.5f, true, nullptr },
    { 187.5f, 5.0f, true, "-10" },    { 218.75f, 2.5f, true, nullptr }, { 250.0f, 5.0f, true, "  0" },
};
} // namespace

TEST (GainMeters, BarSitsBelowTheNameCentred)
{
    GRMeterRig rig { -40.0f, 0.0f };
    EXPECT_EQ (rig.meter.getBarArea(), grBar);

    VexalGRMeter running { [] { return 0.0f; }, "LIM", -10.0f, 0.0f };
    // Built without the rig, so its timer keeps running at 20 ms.
    EXPECT_EQ (running.getTimerInterval(), 20);
}

// The tick layout is chosen by the scale minimum: exactly -10, exactly -20, or anything else.
TEST (GainMeters, ThreeTickLayouts)
{
    struct Case
    {
        float scaleMinimum, scaleMaximum;
        const TickCase* ticks;
        int numTicks;
    };

    const Case cases[] = {
        { -10.0f, 0.0f, tenDecibelTicks, 6 },   { -20.0f, 20.0f, plusMinusTwentyTicks, 9 },
        { -40.0f, 0.0f, fortyDecibelTicks, 9 }, { -30.0f, 0.0f, fortyDecibelTicks, 9 },
        { -15.0f, 0.0f, fortyDecibelTicks, 9 }, { -20.5f, 20.0f, fortyDecibelTicks, 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "scale minimum " << c.scaleMinimum);
        // Every case starts from a -40 meter, so the layout depends only on setMeterScale; -20.5
        // shows that a minimum close to -20 still falls to the -40 layout.
        GRMeterRig rig { -40.0f, 0.0f };
        rig.meter.setMeterScale (c.scaleMinimum, c.scaleMaximum);
        const auto image = snapshot (rig.meter);
        expectScale (rig.meter.getScale(), c.ticks, c.numTicks, image, grBar.getBottomRight().toFloat(), 250.0f);
    }

    // A meter built on -10 to 0 starts with the -10 layout.
    GRMeterRig limiter { -10.0f, 0.0f, "LIM" };
    expectScale (limiter.meter.getScale(), tenDecibelTicks, 6, snapshot (limiter.meter),
                 grBar.getBottomRight().toFloat(), 250.0f);
}

// The fill hangs from the 0 dB line of the scale on show, down to the reading (up for a gain on
// the -20 to +20 scale). On the scales that end at 0 dB this is the top of the bar.
TEST (GainMeters, FillFollowsTheReadingOnTheScaleShown)
{
    struct Case
    {
        float rangeMinimum, scaleMinimum, scaleMaximum, reading;
        int top, height; // within the bar
    };

    // Heights scale to 250 pixels: -6 on -40..0 gives 6 / 40 * 250 = 37.5, rounded to 38; -0.5 on
    // -10..0 gives 12.5, rounded to 13; +5 on ±20 gives 31.25, so 31 high from top 125 - 31 = 94.
    // Readings past either end clamp, and NaN or readings at or above 0 on a 0-topped scale give
    // no fill. The -30 scale yields the same 38 as the -40 scale.
    const Case cases[] = {
        { -40.0f, -40.0f, 0.0f, 0.0f, 0, 0 },        { -40.0f, -40.0f, 0.0f, 3.0f, 0, 0 },
        { -40.0f, -40.0f, 0.0f, -6.0f, 0, 38 },      { -40.0f, -40.0f, 0.0f, -36.0f, 0, 225 },
        { -40.0f, -40.0f, 0.0f, -40.0f, 0, 250 },    { -40.0f, -40.0f, 0.0f, -50.0f, 0, 250 },
        { -40.0f, -40.0f, 0.0f, notANumber, 0, 0 },  { -10.0f, -10.0f, 0.0f, -10.0f, 0, 250 },
        { -10.0f, -10.0f, 0.0f, -12.0f, 0, 250 },    { -10.0f, -10.0f, 0.0f, -5.0f, 0, 125 },
        { -10.0f, -10.0f, 0.0f, -0.5f, 0, 13 },      { -40.0f, -20.0f, 20.0f, 0.0f, 125, 0 },
        { -40.0f, -20.0f, 20.0f, -10.0f, 125, 63 },  { -40.0f, -20.0f, 20.0f, -20.0f, 125, 125 },
        { -40.0f, -20.0f, 20.0f, -36.0f, 125, 125 }, { -40.0f, -20.0f, 20.0f, 5.0f, 94, 31 },
        { -40.0f, -20.0f, 20.0f, 25.0f, 0, 125 },    { -40.0f, -30.0f, 0.0f, -6.0f, 0, 38 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "range " << c.rangeMinimum << ", scale " << c.scaleMinimum << ", reading "
                                         << c.reading);
        GRMeterRig rig { c.rangeMinimum, 0.0f };
        rig.meter.setMeterScale (c.scaleMinimum, c.scaleMaximum);
        rig.poll (c.reading);

        const auto fill = rig.meter.getFillArea (rig.meter.getReading());
        const auto image = snapshot (rig.meter);
        // The bar's middle column, 36 + 17 = 53.
        const auto x = grBar.getX() + 17;

        if (c.height == 0)
        {
            EXPECT_TRUE (fill.isEmpty());
            // Rows 23 to 270, excluding the border rows at the top and bottom of the bar, must all
            // be unfilled.
            EXPECT_EQ (countRows (image, x, grBar.getY() + 1, grBar.getBottom() - 1, vexalColours::lightBlack), 248);
            continue;
        }

        EXPECT_EQ (fill, grBar.withTrimmedTop (c.top).withHeight (c.height));
        EXPECT_TRUE (pixelNear (image, x, grBar.getY() + c.top + c.height / 2, grFill));

        // Skipped when the fill starts at the top border, where the row above is border, not
        // background.
        if (c.top > 1)
        {
            EXPECT_TRUE (pixelNear (image, x, grBar.getY() + c.top - 1, vexalColours::lightBlack));
        }

        // Likewise skipped when the fill reaches the bottom border rows.
        if (c.top + c.height < 249)
        {
            EXPECT_TRUE (pixelNear (image, x, grBar.getY() + c.top + c.height, vexalColours::lightBlack));
        }
    }
}

TEST (GainMeters, BorderAndNumericReading)
{
    struct Case
    {
        float rangeMinimum, reading;
        const char* text;
    };

    // The text has a sign and one decimal, and -0.0 shows as "+0.0". A reading 0.5 dB below the
    // range minimum still shows its number, while 1 dB below shows MAX. NaN shows no text at all.
    const Case cases[] = {
        { -40.0f, 0.0f, "+0.0" },    { -40.0f, -0.0f, "+0.0" }, { -40.0f, -6.0f, "-6.0" },
        { -40.0f, -36.0f, "-36.0" }, { -40.0f, -41.0f, "MAX" }, { -10.0f, -10.5f, "-10.5" },
        { -10.0f, -11.0f, "MAX" },   { -10.0f, 2.0f, "+2.0" },  { -40.0f, notANumber, "" },
    };

    for (const auto& c : cases)
    {
        GRMeterRig rig { c.rangeMinimum, 0.0f };
        rig.poll (c.reading);
        const auto image = snapshot (rig.meter);
        // The bottom 11 rows of the 288-pixel meter.
        const auto readingArea = juce::Rectangle<int> (0, 277, 107, 11);

        EXPECT_EQ (rig.meter.getReadingText(), juce::String (c.text));
        EXPECT_EQ (containsColour (image, readingArea, vexalColours::brightGrey, 8), juce::String (c.text).isNotEmpty())
            << c.reading;
        EXPECT_TRUE (pixelNear (image, grBar.getX(), grBar.getCentreY(), vexalColours::blueGrey));
        EXPECT_TRUE (pixelNear (image, grBar.getRight() - 1, grBar.getCentreY(), vexalColours::blueGrey));
        EXPECT_TRUE (pixelNear (image, grBar.getCentreX(), grBar.getBottom() - 1, vexalColours::blueGrey));
        EXPECT_TRUE (pixelNear (image, grBar.getCentreX(), grBar.getY(), vexalColours::blueGrey));
        // The name above the bar.
        EXPECT_TRUE (containsColour (image, { 0, 0, 107, 15 }, vexalColours::brightGrey, 8));
    }
}

TEST (GainMeters, PollRepaintsOnlyOnChangeAndScaleChangesRepaintAtOnce)
{
    GRMeterRig rig { -40.0f, 0.0f };
    // Polled before the window exists so the first change is not counted below.
    rig.poll (-3.0f);
    PaintCountingWindow window { rig.meter };

    EXPECT_EQ (window.paintsCausedBy ([&] { rig.poll (-3.0f); }), 0);
    EXPECT_GT (window.paintsCausedBy ([&] { rig.poll (-3.5f); }), 0);
    EXPECT_GT (window.paintsCausedBy ([&] { rig.poll (notANumber); }), 0);
    // A second NaN repaints nothing, so NaN counts as unchanged from NaN even though NaN never
    // compares equal.
    EXPECT_EQ (window.paintsCausedBy ([&] { rig.poll (notANumber); }), 0);
    // The scale change repaints without any poll.
    EXPECT_GT (window.paintsCausedBy ([&] { rig.meter.setMeterScale (-20.0f, 20.0f); }), 0);
    EXPECT_EQ (rig.meter.getScale().getHighest(), 20.0f);
}

TEST (GainMeters, GateLampFollowsTheFlag)
{
    FakeGate gate;
    // Set before construction, yet the lamp stays dark until polled, so the constructor does not
    // read the flag.
    gate.value = 1;
    VexalGateMeter lamp { gate.callback() };
    lamp.stopTimer();
    lamp.setSize (121, 33);

    // Centre (60.5, 16.5), which is what the probe at (60, 16) samples; (60, 5) lies on its top
    // edge.
    EXPECT_EQ (lamp.getLampArea(), juce::Rectangle<float> (49.5f, 5.5f, 22.0f, 22.0f));

    // Dark until the first poll.
    EXPECT_TRUE (pixelNear (snapshot (lamp), 60, 16, vexalColours::lightBlack));

    // Flag 2 lights the lamp like 1, so any nonzero flag counts as on.
    const std::pair<int, juce::Colour> cases[] = {
        { 1, vexalColours::blue },
        { 0, vexalColours::lightBlack },
        { 2, vexalColours::blue },
        { 0, vexalColours::lightBlack },
    };

    for (const auto& [flag, colour] : cases)
    {
        gate.value = flag;
        lamp.timerCallback();
        const auto image = snapshot (lamp);
        EXPECT_TRUE (pixelNear (image, 60, 16, colour, 3)) << "flag " << flag;
        EXPECT_TRUE (pixelNear (image, 60, 5, vexalColours::blueGrey, 24)) << "flag " << flag;
        EXPECT_EQ (image.getPixelAt (44, 16).getAlpha(), 0);
    }

    PaintCountingWindow window { lamp };
    // The loop left the flag at 0, so this poll sees no change.
    EXPECT_EQ (window.paintsCausedBy ([&] { lamp.timerCallback(); }), 0);
    gate.value = 1;
    EXPECT_GT (window.paintsCausedBy ([&] { lamp.timerCallback(); }), 0);
    EXPECT_EQ (window.paintsCausedBy ([&] { lamp.timerCallback(); }), 0);
}

TEST (GainMeters, GateOverrideRulesAreSymmetric)
{
    FreezeLabel label;
    label.setSize (384, 15);

    const auto textWidth = getRoboto().withPointHeight (15.0f).getStringWidth ("GATE OVERRIDE");
    const auto rules = label.getRuleAreas();
    // Integer halves of the space beside the text; the right rule starts at the centre, 192, plus
    // half the text width.
    const auto ruleWidth = (384 - textWidth) / 2;

    EXPECT_EQ (rules[0], juce::Rectangle<int> (0, 7, ruleWidth, 1));
    EXPECT_EQ (rules[1], juce::Rectangle<int> (192 + textWidth / 2, 7, ruleWidth, 1));

    const auto image = snapshot (label);
    savePicture (image, "gate-override");

    for (const auto& rule : rules)
    {
        EXPECT_TRUE (pixelNear (image, rule.getX() + 1, 7, vexalColours::brightGrey));
        EXPECT_TRUE (pixelNear (image, rule.getRight() - 2, 7, vexalColours::brightGrey));
        // Rows 6 and 8 stay clear, so each rule is one pixel thick.
        EXPECT_EQ (image.getPixelAt (rule.getCentreX(), 6).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (rule.getCentreX(), 8).getAlpha(), 0);
    }

    EXPECT_TRUE (containsColour (image, juce::Rectangle<int> (rules[0].getRight(), 0, textWidth, 15),
                                 vexalColours::brightGrey, 8));

    // Narrower than its text: no rules.
    label.setSize (60, 15);
    for (const auto& rule : label.getRuleAreas())
        EXPECT_EQ (rule.getWidth(), 0);
    // Drawn again to show that painting with zero-width rules still works.
    snapshot (label);
}

TEST (GainMeters, UnchangedPollsAllocateNothing)
{
    if (! TestSupport::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting needs glibc without sanitizers";

    GRMeterRig rig { -40.0f, 0.0f };
    // A first poll of each meter takes the change, so the counted polls below see unchanged
    // values.
    rig.poll (-12.5f);
    FakeGate gate;
    gate.value = 1;
    VexalGateMeter lamp { gate.callback() };
    lamp.stopTimer();
    lamp.timerCallback();

    TestSupport::ScopedAllocationCounter allocations;
    rig.meter.timerCallback();
    lamp.timerCallback();
    EXPECT_EQ (allocations.getCount(), 0u);
}

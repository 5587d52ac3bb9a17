/*
 * Tests the loudness meter widgets: the VexalLoudnessMeter with its bar, hold line and reading,
 * the LUFSPaint bar on its own, and the VexalLUFSReading text. Every widget has its timers stopped
 * and is driven by calling timerCallback by hand. A pollTimer call reads the FakeReading value,
 * and a holdTimer call ends the one-second hold window. The order of these calls is what most
 * tests check. Snapshots are probed pixel by pixel with the MeterTestSupport helpers, and a real
 * window counts repaints.
 */
#include "MeterTestSupport.h"

#include "AllocationCounter.h"

using namespace meter_test;

namespace
{
// The bar fill as it shows on screen, blue over lightBlack; the row counts compare pixels against
// this colour.
const auto loudnessFill = vexalColours::lightBlack.overlaidWith (vexalColours::blue);
const juce::Colour opaqueRed { 0xffff0000 };

// A loudness meter as the Loudness tab lays it out (161 x 301), target -16 LUFS.
struct LoudnessMeterRig
{
    // Declared before meter because members are built in declaration order, and the meter's
    // constructor takes a callback that reads this object.
    FakeReading reading;
    VexalLoudnessMeter meter;

    explicit LoudnessMeterRig (bool holdMode, juce::String name = "Momentary")
        : meter (reading.callback(), name, -40.0f, 0.0f, holdMode)
    {
        // With both timers stopped, only explicit timerCallback calls change the meter, even while
        // PaintCountingWindow runs the message loop.
        meter.stopTimer (VexalLoudnessMeter::pollTimer);
        meter.stopTimer (VexalLoudnessMeter::holdTimer);
        meter.setSize (161, 301);
    }

    // Sets the value first, so every one of the times polls reads it; poll (-15.8f, 749) leaves
    // the over-target counter at 749.
    void poll (float value, int times = 1)
    {
        reading.value = value;
        for (int i = 0; i < times; ++i)
            meter.timerCallback (VexalLoudnessMeter::pollTimer);
    }

    // The tests expect -41 here once the hold is released or the target changes, and the last
    // polled value after a poll.
    float hold() { return meter.calculatePeakHold (-1000.0f); }
};

// The reading sits under the bar: 22 + 250 + 2 = 274.
const juce::Rectangle<int> loudnessBar { 63, 22, 35, 250 };
const juce::Rectangle<int> loudnessReading { 63, 274, 35, 27 };

// Rows of the bar's middle column that show the colour: the 2 px hold line has a colour of its own.
int holdLineRows (const juce::Image& image, juce::Colour colour)
{
    // Column 63 + 17 = 80 is the bar's middle; rows 23 to 270 leave out the bar's edge rows.
    return countRows (image, loudnessBar.getX() + 17, loudnessBar.getY() + 1, loudnessBar.getBottom() - 1, colour);
}

// Offsets are (dB + 40) / 40 * 250 pixels above the bar's bottom, e.g. -9 gives 31 / 40 * 250 =
// 193.75. Ticks from -12 up are upper ones, whose half-pixel area starts 0.5 below the mark rather
// than 0.5 above it.
const TickCase loudnessMarks[] = {
    { 0.0f, 5.0f, false, "-40" },   { 62.5f, 5.0f, false, "-30" },  { 100.0f, 5.0f, false, "-24" },
    { 125.0f, 5.0f, false, "-20" }, { 150.0f, 5.0f, false, "-16" }, { 175.0f, 5.0f, true, "-12" },
    { 193.75f, 5.0f, true, "-9" },  { 212.5f, 5.0f, true, "-6" },   { 231.25f, 5.0f, true, "-3" },
    { 250.0f, 5.0f, true, "  0" },
};
} // namespace

TEST (LoudnessMeters, LayoutAndScaleMarks)
{
    LoudnessMeterRig rig { true };
    EXPECT_EQ (rig.meter.getBarArea(), loudnessBar);
    EXPECT_EQ (rig.meter.getBar().getBounds(), loudnessBar);
    EXPECT_EQ (rig.meter.getReadingDisplay().getBounds(), loudnessReading);

    for (const auto& mark : loudnessMarks)
        EXPECT_FLOAT_EQ (rig.meter.getdBOffset (juce::String (mark.label).trim().getIntValue(), 250), mark.offset);

    const auto image = snapshot (rig.meter);
    // (98, 272) is the bar's right edge (63 + 35) and its bottom (22 + 250).
    expectScale (rig.meter.getScale(), loudnessMarks, (int) std::size (loudnessMarks), image, { 98.0f, 272.0f },
                 250.0f);
    // A wider tolerance, for the anti-aliased name text.
    EXPECT_TRUE (containsColour (image, { 0, 0, 161, 15 }, vexalColours::brightGrey, 8)); // the name

    // A separate meter whose timers keep running, only to read their intervals: 750 polls at 20 ms
    // make 15 seconds.
    VexalLoudnessMeter running { [] { return -23.0f; }, "Integrated", -40.0f, 0.0f, false };
    EXPECT_EQ (running.getTimerInterval (VexalLoudnessMeter::pollTimer), 20);
    EXPECT_EQ (running.getTimerInterval (VexalLoudnessMeter::holdTimer), 1000);
}

// The bar rises from the bottom: the loudness mapped from [-40, 0] onto [1, 248], truncated.
TEST (LoudnessMeters, BarHeightFollowsTheLoudness)
{
    // At -40 and below, and for NaN, no row is filled. Above -40 the count is 1 + (v + 40) / 40 *
    // 247, truncated: -16 gives 1 + 148.2, so 149. The count stays at 248 from 0 up.
    const std::pair<float, int> cases[] = {
        { -61.0f, 0 },   { -300.0f, 0 }, { -40.0f, 0 }, { -39.99f, 1 },    { -20.0f, 124 },
        { -16.0f, 149 }, { 0.0f, 248 },  { 3.0f, 248 }, { notANumber, 0 },
    };

    for (const auto& [value, rows] : cases)
    {
        LUFSPaint bar { -40, 0, false };
        bar.setSize (35, 250);
        bar.setValues (value, value);
        const auto image = snapshot (bar);

        // Rows 1 to 248 of the middle column; the border rows are checked separately, and they
        // stay blueGrey at every value.
        EXPECT_EQ (countRows (image, 17, 1, 249, loudnessFill), rows) << "loudness " << value;
        EXPECT_TRUE (pixelNear (image, 0, 100, vexalColours::blueGrey));
        EXPECT_TRUE (pixelNear (image, 17, 249, vexalColours::blueGrey));
    }
}

// Target -16: grey below -17, orange up to -15.8, and from -15.8 orange until 750 polls in a row
// have found the hold above the target.
TEST (LoudnessMeters, HoldColourAgainstTheTarget)
{
    // -17 (target - 1) is already orange. -15.8 starts the over-target count but stays orange
    // after a single poll.
    const std::pair<float, juce::Colour> cases[] = {
        { -17.5f, vexalColours::brightGrey }, { -17.0f, vexalColours::orange }, { -16.5f, vexalColours::orange },
        { -15.9f, vexalColours::orange },     { -15.8f, vexalColours::orange }, { -3.0f, vexalColours::orange },
    };

    for (const auto& [value, colour] : cases)
    {
        LoudnessMeterRig rig { true };
        rig.poll (value);
        const auto image = snapshot (rig.meter);

        // Exactly 2 rows, the height of the hold line, in the expected colour.
        EXPECT_EQ (holdLineRows (image, colour), 2) << "hold " << value;
        EXPECT_TRUE (containsColour (image, loudnessReading, colour)) << "hold " << value;
    }

    // The line's position: -20 LUFS sits half-way up the inner bar, at row 124 of the bar.
    LoudnessMeterRig rig { true };
    rig.poll (-20.0f);
    const auto image = snapshot (rig.meter);
    // Rows 146 and 147 hold the line, the empty bar shows above it and the fill below it.
    EXPECT_TRUE (pixelNear (image, 80, 22 + 124, vexalColours::brightGrey));
    EXPECT_TRUE (pixelNear (image, 80, 22 + 125, vexalColours::brightGrey));
    EXPECT_TRUE (pixelNear (image, 80, 22 + 123, vexalColours::lightBlack));
    EXPECT_TRUE (pixelNear (image, 80, 22 + 126, loudnessFill));
}

TEST (LoudnessMeters, OverTargetTurnsRedAfter750PollsAndResetsOnOnePollAtTheTarget)
{
    LoudnessMeterRig rig { true };
    // One poll short of the limit: still orange. The 750th poll turns it red.
    rig.poll (-15.8f, 749);
    EXPECT_EQ (rig.meter.getBar().getPeakCounter(), 749);
    EXPECT_EQ (holdLineRows (snapshot (rig.meter), vexalColours::orange), 2);

    rig.poll (-15.8f);
    auto image = snapshot (rig.meter);
    EXPECT_EQ (holdLineRows (image, opaqueRed), 2);
    EXPECT_TRUE (containsColour (image, loudnessReading, opaqueRed));
    EXPECT_FALSE (containsColour (image, loudnessReading, vexalColours::orange));
    savePicture (image, "loudness-meter-over-target");

    // Counting goes on across the one-second windows while the hold stays above the target.
    rig.meter.timerCallback (VexalLoudnessMeter::holdTimer);
    // Releasing the hold does not reset the counter, so it stays red.
    rig.poll (-15.8f, 100);
    EXPECT_EQ (holdLineRows (snapshot (rig.meter), opaqueRed), 2);

    // One poll with the hold at the target: back to 0, orange again.
    rig.meter.timerCallback (VexalLoudnessMeter::holdTimer);
    // A hold exactly at the target resets the counters of both the bar and the reading.
    rig.poll (-16.0f);
    EXPECT_EQ (rig.meter.getBar().getPeakCounter(), 0);
    EXPECT_EQ (rig.meter.getReadingDisplay().getPeakCounter(), 0);
    rig.poll (-15.8f);
    EXPECT_EQ (rig.meter.getBar().getPeakCounter(), 1);
    EXPECT_EQ (holdLineRows (snapshot (rig.meter), vexalColours::orange), 2);
}

TEST (LoudnessMeters, SteadyLoudnessOverTheTargetRepaintsOnceWhenItTurnsRed)
{
    LoudnessMeterRig rig { true };
    // The meter is brought to one poll short of red before the window opens, so the turning poll
    // is the one measured.
    rig.poll (-15.0f, 749);
    PaintCountingWindow window { rig.meter };

    EXPECT_GT (window.paintsCausedBy ([&] { rig.poll (-15.0f); }), 0);
    // The same value again changes nothing on screen, so nothing is repainted.
    EXPECT_EQ (window.paintsCausedBy ([&] { rig.poll (-15.0f); }), 0);
    EXPECT_EQ (window.paintsCausedBy ([&] { rig.poll (-15.0f, 10); }), 0);
    EXPECT_GT (window.paintsCausedBy ([&] { rig.poll (-14.0f); }), 0);

    // Releasing the hold repaints nothing; the next poll that finds a lower hold does.
    EXPECT_EQ (window.paintsCausedBy ([&] { rig.meter.timerCallback (VexalLoudnessMeter::holdTimer); }), 0);
    EXPECT_GT (window.paintsCausedBy ([&] { rig.poll (-15.0f); }), 0);
    // A NaN poll repaints once; a second NaN changes nothing.
    EXPECT_GT (window.paintsCausedBy ([&] { rig.poll (notANumber); }), 0);
    EXPECT_EQ (window.paintsCausedBy ([&] { rig.poll (notANumber); }), 0);

    // A new target recolours at once.
    EXPECT_GT (window.paintsCausedBy ([&] { rig.meter.setLUFSTarget (-10.0f); }), 0);
}

TEST (LoudnessMeters, TargetChangeClearsCountersAndHold)
{
    LoudnessMeterRig rig { true };
    // 750 polls turn the meter red, so the target change below has counters to clear.
    rig.poll (-15.0f, 750);
    EXPECT_EQ (rig.hold(), -15.0f);

    rig.meter.setLUFSTarget (-10.0f);
    EXPECT_EQ (rig.meter.getBar().getPeakCounter(), 0);
    EXPECT_EQ (rig.meter.getReadingDisplay().getPeakCounter(), 0);
    EXPECT_EQ (rig.meter.getBar().getLUFSTarget(), -10.0f);
    EXPECT_EQ (rig.meter.getReadingDisplay().getLUFSTarget(), -10.0f);
    // The target change also drops the hold to -41, which reads "-Inf".
    EXPECT_EQ (rig.hold(), -41.0f);

    // The next poll raises the hold again; against -10 it is grey now.
    rig.poll (-15.0f);
    EXPECT_EQ (rig.hold(), -15.0f);
    // -15 is below -10 - 1, so the line is grey.
    EXPECT_EQ (holdLineRows (snapshot (rig.meter), vexalColours::brightGrey), 2);

    // resetValueHold (the tab's reset button) leaves the counters alone.
    rig.meter.setLUFSTarget (-16.0f);
    rig.poll (-15.0f, 5);
    // Only the hold drops to -41; the count of 5 stays.
    rig.meter.resetValueHold();
    EXPECT_EQ (rig.hold(), -41.0f);
    EXPECT_EQ (rig.meter.getBar().getPeakCounter(), 5);
}

// The plain (Integrated) meter shows the current value, coloured at once against the target, and
// draws no hold line.
TEST (LoudnessMeters, PlainModeShowsTheCurrentValue)
{
    // Without a counter, -16 (at the target) is red at the first poll.
    const std::pair<float, juce::Colour> cases[] = {
        { -17.5f, vexalColours::brightGrey },
        { -16.5f, vexalColours::orange },
        { -16.0f, opaqueRed },
        { -9.0f, opaqueRed },
    };

    for (const auto& [value, colour] : cases)
    {
        LoudnessMeterRig rig { false, "Integrated" };
        // A louder -5 first, so a shown value equal to the second poll proves the display shows
        // the current value rather than the largest.
        rig.poll (-5.0f);
        rig.poll (value);
        const auto image = snapshot (rig.meter);

        EXPECT_FLOAT_EQ (rig.meter.getReadingDisplay().getShownValue(), value);
        EXPECT_TRUE (containsColour (image, loudnessReading, colour)) << value;
        // Zero rows for every colour: this mode draws no hold line.
        EXPECT_EQ (holdLineRows (image, colour), 0) << value;
        EXPECT_EQ (rig.meter.getBar().getPeakCounter(), 0);
    }
}

// Silence (-300), no measurement yet (-61) and a released hold (-41) read "-Inf", never a number.
TEST (LoudnessMeters, ReadingTexts)
{
    // -41 reads "-Inf" here, while the text reading below shows it as a number. Values are rounded
    // to one decimal, -9.96 to "-10.0", and 0 and above get a plus sign.
    const std::pair<float, const char*> cases[] = {
        { -61.0f, "-Inf" },   { -300.0f, "-Inf" }, { -41.0f, "-Inf" }, { notANumber, "-Inf" }, { -40.5f, "-40.5" },
        { -16.24f, "-16.2" }, { -9.96f, "-10.0" }, { 0.0f, "+0.0" },   { 3.0f, "+3.0" },
    };

    for (bool holdMode : { false, true })
    {
        LoudnessMeterRig fresh { holdMode };
        EXPECT_EQ (fresh.meter.getReadingDisplay().getText(), "-Inf");

        for (const auto& [value, text] : cases)
        {
            LoudnessMeterRig rig { holdMode };
            rig.poll (value);
            EXPECT_EQ (rig.meter.getReadingDisplay().getText(), juce::String (text))
                << value << (holdMode ? " held" : "");
        }
    }
}

TEST (LoudnessMeters, TextReadingShowsTheLargestValueOfTheSecond)
{
    FakeReading reading;
    // Its range reaches down to -60, unlike the meter's -40.
    VexalLUFSReading text { reading.callback(), "INTEGRATED ", -60.0f, 0.0f };
    text.stopTimer (VexalLUFSReading::pollTimer);
    text.stopTimer (VexalLUFSReading::holdTimer);
    text.setSize (236, 40);

    EXPECT_EQ (text.getText(), "INTEGRATED   -Inf LUFS");

    const std::pair<float, const char*> cases[] = {
        { -16.2f, "INTEGRATED   -16.2 LUFS" },    { -61.0f, "INTEGRATED   -Inf LUFS" },
        { -300.0f, "INTEGRATED   -Inf LUFS" },    { -41.0f, "INTEGRATED   -41.0 LUFS" },
        { -60.5f, "INTEGRATED   -60.5 LUFS" },    { 0.0f, "INTEGRATED   +0.0 LUFS" },
        { notANumber, "INTEGRATED   -Inf LUFS" },
    };

    for (const auto& [value, expected] : cases)
    {
        // Releasing the hold before each poll makes each case show its own value instead of a
        // larger earlier one.
        text.timerCallback (VexalLUFSReading::holdTimer);
        reading.value = value;
        text.timerCallback (VexalLUFSReading::pollTimer);
        EXPECT_EQ (text.getText(), juce::String (expected)) << value;
    }

    // A short peak stays until the one-second release.
    text.timerCallback (VexalLUFSReading::holdTimer);
    reading.value = -20.0f;
    text.timerCallback (VexalLUFSReading::pollTimer);
    reading.value = -30.0f;
    text.timerCallback (VexalLUFSReading::pollTimer);
    EXPECT_FLOAT_EQ (text.getShownValue(), -20.0f);
    text.timerCallback (VexalLUFSReading::holdTimer);
    // Releasing the hold alone keeps -20 on display; the next poll brings -30.
    EXPECT_FLOAT_EQ (text.getShownValue(), -20.0f);
    text.timerCallback (VexalLUFSReading::pollTimer);
    EXPECT_FLOAT_EQ (text.getShownValue(), -30.0f);

    const auto image = snapshot (text);
    savePicture (image, "lufs-reading");
    EXPECT_TRUE (containsColour (image, { 10, 0, 216, 40 }, vexalColours::brightGrey));
    // Left of x = 10 the widget paints nothing, so the pixel stays fully transparent.
    EXPECT_EQ (image.getPixelAt (5, 20).getAlpha(), 0);

    PaintCountingWindow window { text };
    // Unchanged readings repaint nothing; only the new -31 does.
    EXPECT_EQ (window.paintsCausedBy ([&] { text.timerCallback (VexalLUFSReading::pollTimer); }), 0);
    EXPECT_EQ (window.paintsCausedBy ([&] { text.timerCallback (VexalLUFSReading::holdTimer); }), 0);
    reading.value = -31.0f;
    EXPECT_GT (window.paintsCausedBy ([&] { text.timerCallback (VexalLUFSReading::pollTimer); }), 0);
}

TEST (LoudnessMeters, UnchangedPollAndBarPaintAllocateNothing)
{
    if (! TestSupport::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting needs glibc without sanitizers";

    // Each widget polls and paints once before counting starts, so only the repeated, unchanged
    // work is counted.
    LoudnessMeterRig rig { true };
    rig.poll (-15.0f);
    FakeReading reading { -18.0f };
    VexalLUFSReading text { reading.callback(), "SHORT TERM ", -60.0f, 0.0f };
    text.stopTimer (VexalLUFSReading::pollTimer);
    text.timerCallback (VexalLUFSReading::pollTimer);

    LUFSPaint bar { -40, 0, true };
    bar.setSize (35, 250);
    bar.setValues (-17.0f, -15.0f);
    juce::Image image (juce::Image::ARGB, 35, 250, true);
    juce::Graphics g (image);
    bar.paint (g);

    // Counts allocations from here until the end of the scope.
    TestSupport::ScopedAllocationCounter allocations;
    rig.poll (-15.0f, 3);
    text.timerCallback (VexalLUFSReading::pollTimer);
    bar.paint (g);
    EXPECT_EQ (allocations.getCount(), 0u);
}

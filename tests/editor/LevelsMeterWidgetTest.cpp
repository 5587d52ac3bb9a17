#include "MeterTestSupport.h"

#include "AllocationCounter.h"

using namespace meter_test;

namespace
{
// The peak bar is blue (36 82 d9) at alpha 0x80 over lightBlack (2d 2d 2d): each channel
// 2d + (c - 2d) x 128 / 255 gives 49.5, 87.7 and 131.3, that is 32 58 83. The renderer's integer
// blend may be one off; at alpha 0x7d a channel would be two off.
const juce::Colour peakFill { 0xff325883 };
constexpr int peakFillTolerance = 1;
const auto rmsFill = vexalColours::lightBlack.overlaidWith (vexalColours::blue);
const auto rmsOverPeakFill = peakFill.overlaidWith (vexalColours::blue);
const juce::Colour opaqueRed { 0xffff0000 };

// A level meter as the levels panel lays it out (138 x 346), fed by four fake readings.
struct LevelsMeterRig
{
    FakeReading leftPeak, rightPeak, leftRms, rightRms;
    VexalLevelsMeter meter { leftPeak.callback(), rightPeak.callback(), leftRms.callback(), rightRms.callback() };

    LevelsMeterRig()
    {
        meter.stopTimer (VexalLevelsMeter::pollTimer);
        meter.stopTimer (VexalLevelsMeter::holdTimer);
        meter.setSize (138, 346);
        for (auto* reading : { &leftPeak, &rightPeak, &leftRms, &rightRms })
            reading->value = -61.0f;
    }

    void set (float lp, float rp, float lr, float rr)
    {
        leftPeak.value = lp;
        rightPeak.value = rp;
        leftRms.value = lr;
        rightRms.value = rr;
    }

    void poll() { meter.timerCallback (VexalLevelsMeter::pollTimer); }

    SingleChannelPaint& bar (int channel) { return *bars[(size_t) channel]; }

    const std::array<SingleChannelPaint*, 2> bars { dynamic_cast<SingleChannelPaint*> (meter.getComps()[0]),
                                                    dynamic_cast<SingleChannelPaint*> (meter.getComps()[1]) };
};

// The bars start 22 px below the meter's top; a bar's inner area is rows 1 to 313.
constexpr int barsTop = 22;
constexpr int innerBottom = 314;
} // namespace

TEST (LevelsMeterWidget, dBStringsOfTheScaleLabels)
{
    const std::pair<float, const char*> cases[] = {
        { -60.0f, "-60" }, { 10.0f, "+10" }, { 0.0f, "  0" }, { -0.0f, "  0" },  { -2.5f, "-2.5" },
        { -10.0f, "-10" }, { 20.0f, "+20" }, { 2.0f, "+2" },  { -0.5f, "-0.5" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (getdBString (value), juce::String (text)) << value;
}

TEST (LevelsMeterWidget, BarsSitBelowTheHeaderSideBySide)
{
    LevelsMeterRig rig;
    EXPECT_EQ (rig.bar (0).getBounds(), juce::Rectangle<int> (0, 22, 35, 315));
    EXPECT_EQ (rig.bar (1).getBounds(), juce::Rectangle<int> (35, 22, 35, 315));

    VexalLevelsMeter running { [] { return 0.0f; }, [] { return 0.0f; }, [] { return 0.0f; }, [] { return 0.0f; } };
    EXPECT_EQ (running.getTimerInterval (VexalLevelsMeter::pollTimer), 20);
    EXPECT_EQ (running.getTimerInterval (VexalLevelsMeter::holdTimer), 1000);
}

// Bar height = the level mapped from [-60, +10] onto [1, 313], truncated. Measured with the RMS
// bar, which no hold line covers.
TEST (LevelsMeterWidget, BarHeightFollowsTheLevel)
{
    const std::pair<float, int> cases[] = {
        { -61.0f, 0 },  { -60.0f, 0 },     { -59.99f, 1 },   { -6.0f, 241 },    { 0.0f, 268 },  { 10.0f, 313 },
        { 25.0f, 313 }, { notANumber, 0 }, { -INFINITY, 0 }, { INFINITY, 313 }, { -300.0f, 0 },
    };

    for (const auto& [level, rows] : cases)
    {
        SingleChannelPaint bar { -60, 10 };
        bar.setSize (35, 315);
        bar.setLevels (-100.0f, level);
        const auto image = snapshot (bar);

        EXPECT_EQ (countRows (image, 17, 1, innerBottom, rmsFill), rows) << "level " << level;

        if (rows > 0 && rows < 313)
        {
            EXPECT_TRUE (pixelNear (image, 17, innerBottom - rows - 1, vexalColours::lightBlack)) << "level " << level;
        }
    }
}

TEST (LevelsMeterWidget, BarColoursAndBorder)
{
    LevelsMeterRig rig;
    rig.set (-6.0f, -6.0f, -20.0f, -61.0f);
    rig.poll();
    const auto image = snapshot (rig.meter);
    savePicture (image, "levels-meter");

    const auto row = [] (int barRow) { return barsTop + barRow; };

    EXPECT_TRUE (pixelNear (image, 17, row (300), rmsOverPeakFill)); // RMS over the peak bar
    EXPECT_TRUE (pixelNear (image, 17, row (100), peakFill, peakFillTolerance)); // peak only
    EXPECT_TRUE (pixelNear (image, 17, row (40), vexalColours::lightBlack));
    EXPECT_TRUE (pixelNear (image, 52, row (300), peakFill, peakFillTolerance)); // right channel: no RMS
    EXPECT_TRUE (pixelNear (image, 0, row (150), vexalColours::blueGrey));
    EXPECT_TRUE (pixelNear (image, 34, row (150), vexalColours::blueGrey));
    EXPECT_TRUE (pixelNear (image, 17, row (0), vexalColours::blueGrey));
    EXPECT_TRUE (pixelNear (image, 17, row (314), vexalColours::blueGrey));
    EXPECT_TRUE (pixelNear (image, 35, row (150), vexalColours::blueGrey));
}

// The hold line is 2 px high at the held level, mapped from [-60, +10] onto [313, 1]; its colour
// turns orange 1 dB under 0 dB and red at 0 dB.
TEST (LevelsMeterWidget, HoldLinePositionAndColour)
{
    struct Case
    {
        float peak;
        int top;
        juce::Colour colour;
    };

    const Case cases[] = {
        { -1.5f, 52, vexalColours::brightGrey },
        { -1.0001f, 50, vexalColours::brightGrey },
        { -1.0f, 50, vexalColours::orange },
        { -0.5f, 47, vexalColours::orange },
        { 0.0f, 45, opaqueRed },
        { 12.0f, 1, opaqueRed },
        { -20.0f, 134, vexalColours::brightGrey },
    };

    for (const auto& c : cases)
    {
        LevelsMeterRig rig;
        rig.set (c.peak, -61.0f, -61.0f, -61.0f);
        rig.poll();
        const auto image = snapshot (rig.meter);

        EXPECT_TRUE (pixelNear (image, 17, barsTop + c.top, c.colour)) << "peak " << c.peak;
        EXPECT_TRUE (pixelNear (image, 17, barsTop + c.top + 1, c.colour)) << "peak " << c.peak;
        EXPECT_FALSE (colourNear (image.getPixelAt (17, barsTop + c.top - 1), c.colour)) << "peak " << c.peak;
        EXPECT_FALSE (colourNear (image.getPixelAt (17, barsTop + c.top + 2), c.colour)) << "peak " << c.peak;
    }
}

// Before the first prepare every reading is -61: no bars, and the hold line sits under the bottom
// border.
TEST (LevelsMeterWidget, NoReadingDrawsNoBarAndHidesTheHoldLine)
{
    LevelsMeterRig rig;
    rig.poll();
    const auto image = snapshot (rig.meter);

    for (int x : { 17, 52 })
    {
        EXPECT_EQ (countRows (image, x, barsTop + 1, barsTop + innerBottom, vexalColours::lightBlack), 313);
        EXPECT_TRUE (pixelNear (image, x, barsTop + innerBottom, vexalColours::blueGrey));
    }
}

TEST (LevelsMeterWidget, HoldFallsBackOnTheOneSecondTimer)
{
    LevelsMeterRig rig;
    rig.set (0.0f, -61.0f, -61.0f, -61.0f);
    rig.poll();
    EXPECT_TRUE (pixelNear (snapshot (rig.meter), 17, barsTop + 45, opaqueRed));

    // The peak drops: the line stays at 0 dB until the hold is released.
    rig.set (-20.0f, -61.0f, -61.0f, -61.0f);
    rig.poll();
    EXPECT_TRUE (pixelNear (snapshot (rig.meter), 17, barsTop + 45, opaqueRed));
    EXPECT_FLOAT_EQ (rig.bar (0).calculatePeakHold (-1000.0f), 0.0f);

    rig.meter.timerCallback (VexalLevelsMeter::holdTimer);
    EXPECT_FLOAT_EQ (rig.bar (0).calculatePeakHold (-1000.0f), -61.0f);
    EXPECT_FLOAT_EQ (rig.bar (1).calculatePeakHold (-1000.0f), -61.0f);

    // The next paint raises the hold to the current peak.
    const auto image = snapshot (rig.meter);
    EXPECT_FALSE (colourNear (image.getPixelAt (17, barsTop + 45), opaqueRed));
    EXPECT_TRUE (pixelNear (image, 17, barsTop + 134, vexalColours::brightGrey));

    rig.meter.timerCallback (7); // no such timer: nothing happens
    EXPECT_FLOAT_EQ (rig.bar (0).calculatePeakHold (-1000.0f), -20.0f);
}

namespace
{
// The scale right of the bars: fifteen ticks 22.5 px apart for -60 to +10 dB.
const TickCase levelTicks[] = {
    { 0.0f, 5.0f, false, "-60" },    { 22.5f, 2.5f, false, nullptr }, { 45.0f, 5.0f, false, "-50" },
    { 67.5f, 2.5f, false, nullptr }, { 90.0f, 5.0f, false, "-40" },   { 112.5f, 2.5f, false, nullptr },
    { 135.0f, 5.0f, false, "-30" },  { 157.5f, 2.5f, true, nullptr }, { 180.0f, 5.0f, true, "-20" },
    { 202.5f, 2.5f, true, nullptr }, { 225.0f, 5.0f, true, "-10" },   { 247.5f, 2.5f, true, nullptr },
    { 270.0f, 5.0f, true, "  0" },   { 292.5f, 2.5f, true, nullptr }, { 315.0f, 5.0f, true, "+10" },
};
} // namespace

TEST (LevelsMeterWidget, FifteenTicksWithLabelsEveryTenDecibels)
{
    LevelsMeterRig rig;
    const auto image = snapshot (rig.meter);
    expectScale (rig.meter.getScale(), levelTicks, (int) std::size (levelTicks), image, { 70.0f, 337.0f }, 315.0f);

    // "L" and "R" above their bars.
    EXPECT_TRUE (containsColour (image, { 0, 0, 35, 15 }, vexalColours::brightGrey, 8));
    EXPECT_TRUE (containsColour (image, { 35, 0, 35, 15 }, vexalColours::brightGrey, 8));
}

TEST (LevelsMeterWidget, PollRepaintsOnlyOnChange)
{
    LevelsMeterRig rig;
    rig.set (-10.0f, -12.0f, -20.0f, -22.0f);
    rig.poll();
    PaintCountingWindow window { rig.meter };

    EXPECT_EQ (window.paintsCausedBy ([&] { rig.poll(); }), 0);

    const std::array<float*, 4> readings { &rig.leftPeak.value, &rig.rightPeak.value, &rig.leftRms.value,
                                           &rig.rightRms.value };

    for (auto* reading : readings)
    {
        *reading -= 0.1f;
        EXPECT_GT (window.paintsCausedBy ([&] { rig.poll(); }), 0);
        EXPECT_EQ (window.paintsCausedBy ([&] { rig.poll(); }), 0);
    }

    // A reading that is not a number repaints once, then counts as unchanged.
    rig.rightRms.value = notANumber;
    EXPECT_GT (window.paintsCausedBy ([&] { rig.poll(); }), 0);
    EXPECT_EQ (window.paintsCausedBy ([&] { rig.poll(); }), 0);
    EXPECT_TRUE (std::isnan (rig.bar (1).getRmsLevel()));

    // Releasing the hold repaints nothing by itself.
    EXPECT_EQ (window.paintsCausedBy ([&] { rig.meter.timerCallback (VexalLevelsMeter::holdTimer); }), 0);
}

TEST (LevelsMeterWidget, UnchangedPollAndBarPaintAllocateNothing)
{
    if (! TestSupport::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting needs glibc without sanitizers";

    LevelsMeterRig rig;
    rig.set (-3.0f, 3.0f, -12.0f, notANumber);
    rig.poll();

    juce::Image image (juce::Image::ARGB, 138, 346, true);
    juce::Graphics g (image);
    rig.bar (0).paint (g);
    rig.bar (1).paint (g);

    TestSupport::ScopedAllocationCounter allocations;
    rig.poll();
    rig.bar (0).paint (g);
    rig.bar (1).paint (g);
    EXPECT_EQ (allocations.getCount(), 0u);
}

/*
 * Meter widgets that pull readings from callbacks on timers and repaint only when a reading
 * changes. MeterTimers runs a 20 ms poll and a 1 s hold release for the meters built on it, while
 * the gain-reduction meter and the gate lamp poll on their own 20 ms timers. Each poll compares
 * the new value with the one last shown through sameReading, so a reading that is steadily NaN
 * does not repaint. Painting goes through MeterScale, which keeps the tick marks and their dB
 * labels, and RisingBarPainter, which maps a value in a range to pixel rows. The loudness meter
 * also counts how long its hold stays over a LUFS target and passes that count to its bar and its
 * reading.
 */
#include "VexalMeters.h"

#include "LookAndFeel/VexalColours.h"
#include "LookAndFeel/VexalFont.h"
#include "LookAndFeel/VexalText.h"

#include <cmath>

juce::String getdBString (float value)
{
    // Worked examples: 5 gives "+5", 0 gives "  0" with two leading spaces, and -60 gives "-60".
    if (value > 0.0f)
        return "+" + juce::String (value);

    if (value == 0.0f)
        return "  0";

    return juce::String (value);
}

namespace meterMaths
{
// NaN never compares equal to itself, so without the isnan test a NaN reading would count as
// changed, and repaint, on every poll.
bool sameReading (float a, float b) noexcept { return a == b || (std::isnan (a) && std::isnan (b)); }

int barHeight (float value, float minimum, float maximum, float top, float height) noexcept
{
    // Written as a negated comparison so that a NaN value, for which every comparison is false,
    // draws no bar, just like a value at or below the minimum.
    if (! (value > minimum))
        return 0;

    // Values above the maximum are clipped to it before mapping, and the result is truncated to
    // whole pixels.
    return (int) juce::jmap (juce::jmin (value, maximum), minimum, maximum, top, height);
}

int holdLineTop (float hold, float minimum, float maximum, float top, float height) noexcept
{
    // A missing hold is treated as one just below the range, like a released hold; the jlimit then
    // keeps the line inside the inner bar's rows.
    if (std::isnan (hold))
        hold = minimum - 1.0f;

    return (int) juce::jlimit (top, top + height, juce::jmap (hold, minimum, maximum, height, top));
}

juce::String formatReading (float value, float minusInfinity, const char* belowText)
{
    // NaN is tested separately because it must never reach the decibel formatting.
    if (std::isnan (value))
        return belowText;

    // One decimal place and no suffix; values at or below minusInfinity show belowText.
    return juce::Decibels::toString (value, 1, minusInfinity, false, belowText);
}
} // namespace meterMaths

namespace
{
// A 1 px outline drawn as four filled rows and columns: the same pixels as the framework's
// drawRect, without the rectangle list it builds on every call.
void drawOutline (juce::Graphics& g, juce::Rectangle<int> r)
{
    // Top and bottom rows take the full width first, so the side columns come from what is left
    // and no pixel is filled twice.
    g.fillRect (r.removeFromTop (1));
    g.fillRect (r.removeFromBottom (1));
    g.fillRect (r.removeFromLeft (1));
    g.fillRect (r.removeFromRight (1));
}

// Paints a bar that rises from the bottom of its component: levels and hold lines inside a 1 px
// border, on lightBlack.
class RisingBarPainter
{
public:
    RisingBarPainter (juce::Graphics& graphics, juce::Rectangle<int> barBounds, float rangeMinimum, float rangeMaximum)
        : g (graphics)
        , bounds (barBounds)
        , inner (barBounds.reduced (1))
        , minimum (rangeMinimum)
        , maximum (rangeMaximum)
    {
        // The background is filled at construction, so each later fill, hold line and border is
        // drawn over it in call order.
        g.setColour (vexalColours::lightBlack);
        g.fillRect (bounds);
    }

    void fillLevel (float value, juce::Colour colour) const
    {
        g.setColour (colour);
        // The bar grows upward from the inner area's bottom edge.
        g.fillRect (
            inner.withTop (inner.getBottom() - meterMaths::barHeight (value, minimum, maximum, top(), height())));
    }

    void drawHoldLine (float hold, juce::Colour colour) const
    {
        g.setColour (colour);
        // The hold line is 2 px tall, with its top at the mapped row.
        g.fillRect (inner.getX(), meterMaths::holdLineTop (hold, minimum, maximum, top(), height()), inner.getWidth(),
                    2);
    }

    void drawBorder() const
    {
        g.setColour (vexalColours::blueGrey);
        drawOutline (g, bounds);
    }

private:
    float top() const noexcept { return (float) inner.getY(); }
    float height() const noexcept { return (float) inner.getHeight(); }

    juce::Graphics& g;
    const juce::Rectangle<int> bounds, inner;
    const float minimum, maximum;
};

juce::Font robotoAt (float pointHeight) { return getRoboto().withPointHeight (pointHeight); }

constexpr float scalePointHeight = 11.0f;
constexpr float captionPointHeight = 15.0f;
} // namespace

//==============================================================================
MeterTimers::~MeterTimers()
{
    // Both timers are stopped so that neither callback runs during destruction.
    stopTimer (pollTimer);
    stopTimer (holdTimer);
}

void MeterTimers::startMeterTimers()
{
    // Readings are polled every 20 ms; holds are released once a second.
    startTimer (pollTimer, 20);
    startTimer (holdTimer, 1000);
}

void MeterTimers::timerCallback (int timerID)
{
    // Any other timer ID is ignored.
    if (timerID == pollTimer)
        poll();
    else if (timerID == holdTimer)
        releaseHold();
}

//==============================================================================
MeterScale::MeterScale() : font (robotoAt (scalePointHeight)), fontHeight ((int) font.getHeight()) {}

void MeterScale::add (const Tick& tick)
{
    // The capacity is fixed: once it is reached, extra ticks are dropped, with an assertion in
    // debug builds.
    jassert (numTicks < maxTicks);

    if (numTicks >= maxTicks)
        return;

    const auto index = (size_t) numTicks++;
    ticks[index] = tick;

    // Only labelled ticks get a label text and width; entries for the others are left as they
    // were.
    if (tick.labelled)
    {
        labels[index] = getdBString (tick.value);
        labelWidths[index] = getTextWidth (font, labels[index]);
    }
}

MeterScale MeterScale::levels()
{
    MeterScale scale;

    // Fifteen ticks from -60 to +10 dB, 5 dB apart, at fractions i/14. Even ticks, one every 10
    // dB, are long and labelled; odd ticks are short. The ticks from i = 7 (-25 dB) upward are
    // marked upper. Example: i = 12 gives 0 dB at 12/14 of the height.
    for (int i = 0; i < 15; ++i)
        scale.add ({ -60.0f + 5.0f * (float) i, (float) i / 14.0f, i % 2 == 0 ? 5.0f : 2.5f, i >= 7, i % 2 == 0 });

    return scale;
}

MeterScale MeterScale::gainReduction (float scaleMinimum)
{
    MeterScale scale;

    if (scaleMinimum == -10.0f)
    {
        // Six long, labelled ticks at -10, -8, … 0 dB, at fractions i/5. The upper ones start at
        // -4 dB.
        for (int i = 0; i < 6; ++i)
            scale.add ({ -10.0f + 2.0f * (float) i, (float) i / 5.0f, 5.0f, i >= 3, true });

        return scale;
    }

    // Any minimum other than -10 or -20 gets the -40 scale. Nine ticks 5 dB apart span -20 to +20
    // or -40 to 0, with 0 dB at the midpoint or at the top.
    const auto lowest = scaleMinimum == -20.0f ? -20.0f : -40.0f;

    for (int k = 0; k < 9; ++k)
        scale.add ({ lowest + 5.0f * (float) k, (float) k / 8.0f, k % 2 == 0 ? 5.0f : 2.5f, k >= 4, k % 2 == 0 });

    return scale;
}

MeterScale MeterScale::loudness (const int* marks, int numMarks, float minimum, float maximum)
{
    MeterScale scale;

    for (int i = 0; i < numMarks; ++i)
    {
        const auto value = (float) marks[i];
        // Each mark sits at its own position in minimum to maximum, so the spacing follows the
        // marks. The first five marks are lower ticks, the rest upper. A mark outside the range
        // gets a fraction outside 0 to 1.
        scale.add ({ value, juce::jmap (value, minimum, maximum, 0.0f, 1.0f), 5.0f, i >= 5, true });
    }

    return scale;
}

juce::Rectangle<float> MeterScale::getTickArea (int index, juce::Point<float> bottomRight, float height) const noexcept
{
    const auto& tick = getTick (index);
    // Measured up from the bottom edge. The 0.5 px tick sits just below its line when upper and
    // just above it otherwise; it starts at the bar's right edge and extends to the right.
    const auto y = bottomRight.y - tick.fraction * height;
    return { bottomRight.x, tick.upper ? y + 0.5f : y - 0.5f, tick.length, 0.5f };
}

juce::Rectangle<int> MeterScale::getLabelBox (int index, juce::Point<float> bottomRight, float height) const noexcept
{
    const auto centre = getTickArea (index, bottomRight, height).getCentreY();
    // The label starts 10 px to the right of the bar edge and is centred on its tick. fontHeight /
    // 2 is integer division.
    return { (int) (bottomRight.x + 10.0f), (int) (centre - (float) (fontHeight / 2)), labelWidths[(size_t) index],
             fontHeight };
}

void MeterScale::draw (juce::Graphics& g, juce::Point<float> bottomRight, float height) const
{
    g.setColour (vexalColours::brightGrey);
    g.setFont (font);

    for (int i = 0; i < numTicks; ++i)
    {
        g.fillRect (getTickArea (i, bottomRight, height));

        // Right-aligned: the drawn text loses the leading spaces of "  0", which then lines up
        // with the last digit of the other labels.
        if (getTick (i).labelled)
            drawFittedLine (g, getLabel (i), getLabelBox (i, bottomRight, height), juce::Justification::centredRight);
    }
}

//==============================================================================
SingleChannelPaint::SingleChannelPaint (int rangeMin, int rangeMax)
    : rangeMinimum ((float) rangeMin), rangeMaximum ((float) rangeMax)
{
}

float SingleChannelPaint::calculatePeakHold (float value) noexcept { return heldPeak.raise (value); }

void SingleChannelPaint::setLevels (float peak, float rms) noexcept
{
    peakLevel = peak;
    rmsLevel = rms;
}

void SingleChannelPaint::paint (juce::Graphics& g)
{
    const RisingBarPainter bar { g, getLocalBounds(), rangeMinimum, rangeMaximum };
    // The translucent peak goes first, so the solid RMS level is drawn over its lower part.
    bar.fillLevel (peakLevel.get(), vexalColours::blue.withAlpha (0.5f));
    bar.fillLevel (rmsLevel.get(), vexalColours::blue);

    // The hold rises here, from the peak that the last poll stored.
    const auto hold = calculatePeakHold (peakLevel.get());
    // The hold is coloured against a 0 dB reference.
    bar.drawHoldLine (hold, getPeakHoldColor (hold, 0.0f));
    bar.drawBorder();
}

//==============================================================================
VexalLevelsMeter::VexalLevelsMeter (MeterReading leftPeak, MeterReading rightPeak, MeterReading leftRms,
                                    MeterReading rightRms)
    : leftPeakReading (std::move (leftPeak))
    , rightPeakReading (std::move (rightPeak))
    , leftRmsReading (std::move (leftRms))
    , rightRmsReading (std::move (rightRms))
    , leftBar ((int) rangeMinimum, (int) rangeMaximum)
    , rightBar ((int) rangeMinimum, (int) rangeMaximum)
    , headerFont (robotoAt (captionPointHeight))
{
    addAndMakeVisible (leftBar);
    addAndMakeVisible (rightBar);
    startMeterTimers();
}

void VexalLevelsMeter::resized()
{
    // The two bars sit side by side at the component's left edge, barsTop from the top.
    auto bars = getLocalBounds().withTrimmedTop (barsTop).withSize (2 * barWidth, barsHeight);
    leftBar.setBounds (bars.removeFromLeft (barWidth));
    rightBar.setBounds (bars);
}

void VexalLevelsMeter::paint (juce::Graphics& g)
{
    g.setFont (headerFont);
    g.setColour (vexalColours::brightGrey);

    auto header = juce::Rectangle<int> (0, 0, 2 * barWidth, headerHeight);
    drawFittedLine (g, leftCaption, header.removeFromLeft (barWidth), juce::Justification::centred);
    drawFittedLine (g, rightCaption, header, juce::Justification::centred);

    const auto bars = juce::Rectangle<int> (0, barsTop, 2 * barWidth, barsHeight);
    // The scale's ticks start at the right edge of the bars and take the bars' height, so each
    // tick lines up with the level it marks.
    drawReadingBounds (g, bars.getBottomRight().toFloat(), (float) bars.getHeight());
}

void VexalLevelsMeter::drawReadingBounds (juce::Graphics& g, juce::Point<float> bottomRight, float height) const
{
    scale.draw (g, bottomRight, height);
}

void VexalLevelsMeter::poll()
{
    const auto leftPeak = leftPeakReading();
    const auto rightPeak = rightPeakReading();
    const auto leftRms = leftRmsReading();
    const auto rightRms = rightRmsReading();

    using meterMaths::sameReading;

    // If all four readings are unchanged, neither bar is repainted.
    if (sameReading (leftBar.getPeakLevel(), leftPeak) && sameReading (rightBar.getPeakLevel(), rightPeak)
        && sameReading (leftBar.getRmsLevel(), leftRms) && sameReading (rightBar.getRmsLevel(), rightRms))
        return;

    leftBar.setLevels (leftPeak, leftRms);
    rightBar.setLevels (rightPeak, rightRms);
    leftBar.repaint();
    rightBar.repaint();
}

void VexalLevelsMeter::resetPeakHold() noexcept
{
    leftBar.releaseHold();
    rightBar.releaseHold();
}

std::vector<juce::Component*> VexalLevelsMeter::getComps() { return { &leftBar, &rightBar }; }

//==============================================================================
VexalGRMeter::VexalGRMeter (MeterReading reading, const juce::String& meterName, float rangeMin, float rangeMax)
    : readingCallback (std::move (reading))
    , name (meterName)
    , rangeMinimum (rangeMin)
    , scaleMinimum (rangeMin)
    , scaleMaximum (rangeMax)
    , scale (MeterScale::gainReduction (rangeMin))
    , nameFont (robotoAt (captionPointHeight))
    , readingFont (robotoAt (scalePointHeight))
{
    // Sets the reading text from the initial value, before the first timer tick.
    setShownReading (currentReading.get());
    startTimer (20);
}

VexalGRMeter::~VexalGRMeter() { stopTimer(); }

void VexalGRMeter::setMeterScale (const float& minimum, const float& maximum)
{
    scaleMinimum = minimum;
    scaleMaximum = maximum;
    // Rebuilding the scale also changes the range that getFillArea maps readings into.
    scale = MeterScale::gainReduction (minimum);
    repaint();
}

void VexalGRMeter::setShownReading (float reading)
{
    // Stored even when NaN, so the next poll's sameReading treats a continuing NaN as unchanged.
    currentReading = reading;
    // "MAX" once the reading is a whole decibel past the bottom of the range; a reading that is
    // not a number shows nothing rather than a made-up value.
    readingText =
        std::isnan (reading) ? juce::String() : meterMaths::formatReading (reading, rangeMinimum - 1.0f, "MAX");
}

void VexalGRMeter::timerCallback()
{
    const auto reading = readingCallback();

    if (meterMaths::sameReading (currentReading.get(), reading))
        return;

    setShownReading (reading);
    repaint();
}

juce::Rectangle<int> VexalGRMeter::getBarArea() const noexcept
{
    // The bar sits below the name and the gap and is centred horizontally.
    return getLocalBounds()
        .withTrimmedTop (nameHeight + gap)
        .withHeight (barHeight)
        .withSizeKeepingCentre (barWidth, barHeight);
}

// The bar is drawn against the ticks on show, from the 0 dB line to the reading: down for a
// reduction, up for a gain on a scale that reaches above 0 dB. On the scales that end at 0 dB the
// line is the top of the bar, and the bar hangs from it.
juce::Rectangle<int> VexalGRMeter::getFillArea (float reading) const noexcept
{
    const auto bar = getBarArea();

    if (std::isnan (reading))
        return bar.withHeight (0);

    const auto lowest = scale.getLowest();
    const auto highest = scale.getHighest();
    const auto span = (float) bar.getHeight();
    // Readings are clamped to the scale before mapping, so the fill never leaves the bar.
    const auto heightOf = [&] (float value)
    { return (int) juce::jmap (juce::jlimit (lowest, highest, value), lowest, highest, 0.0f, span); };

    const auto valueHeight = heightOf (reading);
    const auto zeroHeight = heightOf (0.0f);

    // Worked example, on a -20 to +20 scale with a 160 px bar. A reading of -10 maps to 40 and 0
    // dB to 80, so the fill spans 40 px downward from the 0 dB line. A reading of +5 maps to 100,
    // giving 20 px upward. On the -40 to 0 scale, 0 dB maps to the full 160, so a reading of -10
    // hangs 40 px from the top.
    return bar.withTop (bar.getBottom() - juce::jmax (valueHeight, zeroHeight))
        .withHeight (std::abs (valueHeight - zeroHeight));
}

void VexalGRMeter::paint (juce::Graphics& g)
{
    auto r = getLocalBounds();

    g.setFont (nameFont);
    g.setColour (vexalColours::brightGrey);
    drawFittedLine (g, name, r.removeFromTop (nameHeight), juce::Justification::centred);

    const auto readingArea = r.removeFromBottom (readingHeight);
    const auto bar = getBarArea();

    // The order matters: background, ticks, fill, then the outline over the fill's edges.
    g.setColour (vexalColours::lightBlack);
    g.fillRect (bar);

    drawReadingBounds (g, bar.getBottomRight().toFloat(), (float) bar.getHeight());

    g.setColour (vexalColours::blue);
    g.fillRect (getFillArea (currentReading.get()));

    g.setColour (vexalColours::blueGrey);
    drawOutline (g, bar);

    g.setFont (readingFont);
    g.setColour (vexalColours::brightGrey);
    drawFittedLine (g, readingText, readingArea, juce::Justification::centred);
}

void VexalGRMeter::drawReadingBounds (juce::Graphics& g, juce::Point<float> bottomRight, float height) const
{
    scale.draw (g, bottomRight, height);
}

//==============================================================================
VexalGateMeter::VexalGateMeter (GateReading gate) : gateCallback (std::move (gate)) { startTimer (20); }

VexalGateMeter::~VexalGateMeter() { stopTimer(); }

void VexalGateMeter::timerCallback()
{
    const auto gate = gateCallback();

    // Repaints only when the gate changes.
    if (flag.get() == gate)
        return;

    flag = gate;
    repaint();
}

juce::Rectangle<float> VexalGateMeter::getLampArea() const noexcept
{
    // The lamp has a fixed diameter and is centred in the bounds inset by 5 px.
    return juce::Rectangle<float> (lampDiameter, lampDiameter)
        .withCentre (getLocalBounds().reduced (5).toFloat().getCentre());
}

void VexalGateMeter::paint (juce::Graphics& g)
{
    const auto lamp = getLampArea();

    // Any non-zero gate lights the lamp.
    g.setColour (flag.get() != 0 ? vexalColours::blue : vexalColours::lightBlack);
    g.fillEllipse (lamp);
    g.setColour (vexalColours::blueGrey);
    g.drawEllipse (lamp, 1.0f);
}

//==============================================================================
FreezeLabel::FreezeLabel() : font (robotoAt (captionPointHeight)), textWidth (font.getStringWidth (text)) {}

std::array<juce::Rectangle<int>, 2> FreezeLabel::getRuleAreas() const noexcept
{
    const auto b = getLocalBounds();
    // Each rule fills the space on one side of the centred text, 1 px tall on the centre row. It
    // is zero wide when the text is wider than the bounds.
    const auto ruleWidth = juce::jmax (0, (b.getWidth() - textWidth) / 2);
    const auto y = b.getCentreY();

    return { juce::Rectangle<int> (b.getX(), y, ruleWidth, 1),
             juce::Rectangle<int> (b.getCentreX() + textWidth / 2, y, ruleWidth, 1) };
}

void FreezeLabel::paint (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (vexalColours::brightGrey);
    drawFittedLine (g, text, getLocalBounds(), juce::Justification::centred);

    for (const auto& rule : getRuleAreas())
        drawOutline (g, rule);
}

//==============================================================================
void LUFSTargetCounter::advancePeakCounter() noexcept
{
    // Held at the limit: past it the colour no longer changes, and a counter that kept counting
    // would overflow after some 500 days on air and turn the red reading orange again.
    overTargetCounter = juce::jmin (overTargetCounter + 1, overTargetLimit);
}

juce::Colour LUFSTargetCounter::getHoldColour (float value) const noexcept
{
    return getLUFSHoldColor (value, target, overTargetLimit, overTargetCounter);
}

//==============================================================================
LUFSPaint::LUFSPaint (int rangeMin, int rangeMax, bool hold)
    : rangeMinimum ((float) rangeMin), rangeMaximum ((float) rangeMax), holdMode (hold)
{
}

void LUFSPaint::setValues (float current, float hold) noexcept
{
    currentValue = current;
    holdValue = hold;
}

void LUFSPaint::paint (juce::Graphics& g)
{
    const RisingBarPainter bar { g, getLocalBounds(), rangeMinimum, rangeMaximum };
    bar.fillLevel (currentValue.get(), vexalColours::blue);

    const auto hold = holdValue.get();

    // The hold line appears only in hold mode and above the range minimum. It is clipped to the
    // maximum so it stays at the top of the bar.
    if (holdMode && hold > rangeMinimum)
    {
        const auto clipped = juce::jmin (hold, rangeMaximum);
        bar.drawHoldLine (clipped, getHoldColour (clipped));
    }

    bar.drawBorder();
}

//==============================================================================
// The reading needs only the bottom of the range: the level at which it reads "-Inf".
VexalLoudnessButton::VexalLoudnessButton (int rangeMin, int /*rangeMax*/, bool hold)
    : rangeMinimum ((float) rangeMin), holdMode (hold), font (robotoAt (captionPointHeight))
{
    setShownValue (shownValue.get());
}

void VexalLoudnessButton::setShownValue (float value)
{
    // Stored first, so paint colours by the same value the text shows.
    shownValue = value;
    // Silence (-300), no measurement yet (-61) and a released hold (the range minimum less 1)
    // all read "-Inf".
    text = meterMaths::formatReading (value, rangeMinimum - 1.0f, "-Inf");
}

void VexalLoudnessButton::paint (juce::Graphics& g)
{
    const auto value = shownValue.get();

    g.setFont (font);
    // In hold mode the colour follows the over-target counter; otherwise the value is compared
    // with the target.
    g.setColour (holdMode ? getHoldColour (value) : getPeakHoldColor (value, target));
    drawFittedLine (g, text, getLocalBounds().reduced (0, 5), juce::Justification::centred);
}

//==============================================================================
VexalLoudnessMeter::VexalLoudnessMeter (MeterReading reading, const juce::String& meterName, float rangeMin,
                                        float rangeMax, bool holdModeOn)
    : rangeMinimum (rangeMin)
    , rangeMaximum (rangeMax)
    , holdMode (holdModeOn)
    , readingCallback (std::move (reading))
    , name (meterName)
    , bar ((int) rangeMin, (int) rangeMax, holdModeOn)
    , readingDisplay ((int) rangeMin, (int) rangeMax, holdModeOn)
    , scale (MeterScale::loudness (marks.data(), (int) marks.size(), rangeMin, rangeMax))
    , nameFont (robotoAt (captionPointHeight))
{
    addAndMakeVisible (readingDisplay);
    addAndMakeVisible (bar);
    startMeterTimers();
}

void VexalLoudnessMeter::setLUFSTarget (const float& newTarget)
{
    target = newTarget;

    // The bar and the reading both restart their over-target count under the new target, and the
    // hold is released so that earlier loudness is not judged against it.
    for (auto* part : getTargetCounters())
    {
        part->setLUFSTarget (newTarget);
        part->resetPeakCounter();
    }

    resetValueHold();

    // The colours depend on the target: show them against the new one even if the loudness holds
    // still.
    bar.repaint();
    readingDisplay.repaint();
}

void VexalLoudnessMeter::resetValueHold() noexcept { hold.release(); }

float VexalLoudnessMeter::calculatePeakHold (float value) noexcept { return hold.raise (value); }

float VexalLoudnessMeter::getdBOffset (int value, int height) const noexcept
{
    // Worked example: on a -40 to 0 range with a 200 px height, -20 maps to 100 px.
    return juce::jmap ((float) value, rangeMinimum, rangeMaximum, 0.0f, 1.0f) * (float) height;
}

juce::Rectangle<int> VexalLoudnessMeter::getBarArea() const noexcept
{
    return getLocalBounds().withTrimmedTop (barTop).withHeight (barHeight).withSizeKeepingCentre (barWidth, barHeight);
}

void VexalLoudnessMeter::resized()
{
    bar.setBounds (getBarArea());
    // The reading display fills the bottom readingHeight rows, centred to the bar's width.
    readingDisplay.setBounds (
        getLocalBounds().removeFromBottom (readingHeight).withSizeKeepingCentre (barWidth, readingHeight));
}

void VexalLoudnessMeter::paint (juce::Graphics& g)
{
    g.setFont (nameFont);
    g.setColour (vexalColours::brightGrey);
    drawFittedLine (g, name, getLocalBounds().removeFromTop (nameHeight), juce::Justification::centred);

    const auto area = getBarArea();
    drawReadingBounds (g, area.getBottomRight().toFloat(), (float) area.getHeight());
}

void VexalLoudnessMeter::drawReadingBounds (juce::Graphics& g, juce::Point<float> bottomRight, float height) const
{
    scale.draw (g, bottomRight, height);
}

void VexalLoudnessMeter::poll()
{
    const auto value = readingCallback();
    // The hold is raised on every poll, whatever the mode, so both the bar's hold line and the
    // hold-mode reading follow it.
    const auto held = calculatePeakHold (value);
    auto turnedRed = false;

    // Counted on every poll, changed or not.
    if (holdMode)
    {
        for (auto* part : getTargetCounters())
        {
            const auto wasRed = part->hasStayedOverTarget();

            // A counter advances while the held value is above the target and starts again from
            // zero otherwise. turnedRed records a counter that crossed into hasStayedOverTarget on
            // this poll.
            if (held > target)
                part->advancePeakCounter();
            else
                part->resetPeakCounter();

            turnedRed = turnedRed || (part->hasStayedOverTarget() && ! wasRed);
        }
    }

    if (meterMaths::sameReading (bar.getCurrentValue(), value) && meterMaths::sameReading (bar.getHoldValue(), held))
    {
        // A steady loudness that has just stayed over the target long enough still turns red.
        if (turnedRed)
        {
            bar.repaint();
            readingDisplay.repaint();
        }

        return;
    }

    bar.setValues (value, held);
    bar.repaint();

    // In hold mode the text shows the held loudness, otherwise the current one.
    const auto shown = holdMode ? held : value;

    if (! meterMaths::sameReading (readingDisplay.getShownValue(), shown))
        readingDisplay.setShownValue (shown);

    // Repainted even when the text is unchanged, because the bar's new values may change the
    // counter-driven colour.
    readingDisplay.repaint();
}

// The bar and the reading display each keep their own over-target count.
std::array<LUFSTargetCounter*, 2> VexalLoudnessMeter::getTargetCounters() noexcept { return { &bar, &readingDisplay }; }

//==============================================================================
// As the loudness meter's reading, the text needs only the bottom of its range.
VexalLUFSReading::VexalLUFSReading (MeterReading reading, const juce::String& readingName, float rangeMin,
                                    float /*rangeMax*/)
    : readingCallback (std::move (reading))
    , shownValue (rangeMin - 1.0f)
    , name (readingName)
    , rangeMinimum (rangeMin)
    , font (robotoAt (captionPointHeight))
{
    // shownValue starts one below the range, so the text reads "-Inf" until a measurement arrives.
    setShownValue (shownValue.get());
    startMeterTimers();
}

float VexalLUFSReading::calculatePeakHold (float value) noexcept { return hold.raise (value); }

// The hold falls back to the "-Inf" level of this reading's own range (not of the loudness
// meters' -40 to 0), so that silence and the engine's "no measurement yet" never show as a number.
void VexalLUFSReading::resetValueHold() noexcept { hold.release(); }

void VexalLUFSReading::setShownValue (float value)
{
    shownValue = value;
    text = name + "  " + meterMaths::formatReading (value, rangeMinimum - 1.0f, "-Inf") + " LUFS";
}

void VexalLUFSReading::poll()
{
    // The held value, not the raw reading, is shown, so the text only changes when the hold rises
    // or is released.
    const auto held = calculatePeakHold (readingCallback());

    if (meterMaths::sameReading (shownValue.get(), held))
        return;

    setShownValue (held);
    repaint();
}

void VexalLUFSReading::paint (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (vexalColours::brightGrey);
    // The text is inset by 10 px on each side before it is fitted.
    drawFittedLine (g, text, getLocalBounds().reduced (10, 0), juce::Justification::centred);
}

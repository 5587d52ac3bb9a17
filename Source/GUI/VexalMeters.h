#pragma once

#include <JuceHeader.h>

#include <array>
#include <functional>
#include <vector>

// The meters of the Processing and Loudness tabs: the two-channel level meter, the gain-reduction
// bars and gate lamps, the loudness bars and the one-line loudness readings.
//
// Every meter polls a reading callback that its owner builds, every 20 ms on the message thread,
// and repaints only when the reading changed. Painting works on values, labels and fonts prepared
// outside paint, so that the 50 Hz repaints under programme cost no allocations of their own.

// The text of a scale label: "+10", "  0" (two spaces keep the zero in the column of the digits),
// "-2.5", "-60".
juce::String getdBString (float value);

using MeterReading = std::function<float()>;
using GateReading = std::function<int()>;

namespace meterMaths
{
// Whether a new reading is the one already shown. A reading that is not a number never equals
// itself, so without this a stuck NaN would repaint on every poll.
bool sameReading (float a, float b) noexcept;

// Height of a bar that rises from the bottom of a bar area: the value limited to the maximum and
// mapped from [minimum, maximum] onto [top, height], truncated. At or below the minimum (or not a
// number) there is no bar.
int barHeight (float value, float minimum, float maximum, float top, float height) noexcept;

// Top edge of a hold line: the value mapped from [minimum, maximum] onto [height, top] (higher
// values sit higher), kept within [top, top + height] and truncated.
int holdLineTop (float hold, float minimum, float maximum, float top, float height) noexcept;

// A reading with one decimal, "+" from 0 up, no unit, and belowText at or below minusInfinity and
// for a reading that is not a number.
juce::String formatReading (float value, float minusInfinity, const char* belowText);
} // namespace meterMaths

// The largest value seen since the last release. After a release it sits at its floor, which
// lies below the meter's range, until a reading raises it.
class HeldMaximum
{
public:
    explicit HeldMaximum (float floorValue) noexcept : floor (floorValue), held (floorValue) {}

    // A reading that is not a number compares greater than nothing, so it never raises the hold.
    float raise (float value) noexcept
    {
        if (value > held)
            held = value;

        return held;
    }

    void release() noexcept { held = floor; }
    float get() const noexcept { return held; }

private:
    const float floor;
    float held;
};

// The two timers of a meter with a held maximum: the 20 ms poll of its reading and the release
// of its hold every second. A release repaints nothing; the next poll that finds a change does.
class MeterTimers : public juce::MultiTimer
{
public:
    enum TimerId
    {
        pollTimer = 0,
        holdTimer = 1
    };

    ~MeterTimers() override;

    void timerCallback (int timerID) override;

protected:
    void startMeterTimers();

    virtual void poll() = 0;
    virtual void releaseHold() = 0;
};

//==============================================================================
// The ticks and labels to the right of a meter bar. Each tick stands at a fraction of the bar's
// height above its bottom. Its 0.5 px rectangle sits just above that height on the lower ticks and
// hangs just below it on the upper ones, so that the bottom and top ticks stay level with the bar.
class MeterScale
{
public:
    struct Tick
    {
        float value = 0.0f;
        float fraction = 0.0f; // of the bar's height, above its bottom
        float length = 5.0f;
        bool upper = false;
        bool labelled = true;
    };

    static constexpr int maxTicks = 15;

    // The level meter's -60 to +10 dB in fifteen even steps, labelled every 10 dB.
    static MeterScale levels();

    // A gain meter's scale, chosen by its minimum: exactly -10 gives -10 to 0 in 2 dB steps,
    // exactly -20 gives -20 to +20 in 5 dB steps, anything else -40 to 0 in 5 dB steps.
    static MeterScale gainReduction (float scaleMinimum);

    // Fixed loudness marks placed on the range [minimum, maximum].
    static MeterScale loudness (const int* marks, int numMarks, float minimum, float maximum);

    int size() const noexcept { return numTicks; }
    const Tick& getTick (int index) const noexcept { return ticks[(size_t) index]; }
    const juce::String& getLabel (int index) const noexcept { return labels[(size_t) index]; }

    // Values of the lowest and highest tick: the span that a bar drawn against this scale uses.
    float getLowest() const noexcept { return ticks[0].value; }
    float getHighest() const noexcept { return ticks[(size_t) (numTicks - 1)].value; }

    juce::Rectangle<float> getTickArea (int index, juce::Point<float> bottomRight, float height) const noexcept;
    juce::Rectangle<int> getLabelBox (int index, juce::Point<float> bottomRight, float height) const noexcept;

    void draw (juce::Graphics& g, juce::Point<float> bottomRight, float height) const;

private:
    MeterScale();
    void add (const Tick& tick);

    juce::Font font;
    int fontHeight = 0;
    std::array<Tick, maxTicks> ticks {};
    std::array<juce::String, maxTicks> labels;
    std::array<int, maxTicks> labelWidths {};
    int numTicks = 0;
};

//==============================================================================
// One channel of the level meter: peak and RMS bars rising from the bottom, a held peak line and
// a border.
class SingleChannelPaint : public juce::Component
{
public:
    SingleChannelPaint (int rangeMinimum, int rangeMaximum);

    void paint (juce::Graphics& g) override;

    // Raises the held peak to the value when it is higher; returns the held peak.
    float calculatePeakHold (float value) noexcept;

    void setLevels (float peak, float rms) noexcept;
    float getPeakLevel() const noexcept { return peakLevel.get(); }
    float getRmsLevel() const noexcept { return rmsLevel.get(); }

    // Lets the held peak fall back below the range; the next paint raises it to the current peak.
    void releaseHold() noexcept { heldPeak.release(); }

private:
    juce::Atomic<float> peakLevel { -61.0f };
    juce::Atomic<float> rmsLevel { -61.0f };
    const float rangeMinimum;
    const float rangeMaximum;
    HeldMaximum heldPeak { rangeMinimum - 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleChannelPaint)
};

//==============================================================================
// The two-channel level meter: peak and RMS of the left and right channel on -60 to +10 dB with a
// peak hold that falls back once a second.
class VexalLevelsMeter : public juce::Component, public MeterTimers
{
public:
    VexalLevelsMeter (MeterReading leftPeak, MeterReading rightPeak, MeterReading leftRms, MeterReading rightRms);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void drawReadingBounds (juce::Graphics& g, juce::Point<float> bottomRight, float height) const;
    void resetPeakHold() noexcept;

    std::vector<juce::Component*> getComps();

    const MeterScale& getScale() const noexcept { return scale; }

    static constexpr int headerHeight = 15;
    static constexpr int barsTop = 22;
    static constexpr int barWidth = 35;
    static constexpr int barsHeight = 315;

private:
    void poll() override;
    void releaseHold() override { resetPeakHold(); }

    const float rangeMinimum = -60.0f;
    const float rangeMaximum = 10.0f;
    MeterReading leftPeakReading, rightPeakReading, leftRmsReading, rightRmsReading;
    SingleChannelPaint leftBar, rightBar;
    const MeterScale scale = MeterScale::levels();
    const juce::Font headerFont;
    const juce::String leftCaption { "L" }, rightCaption { "R" };

    JUCE_DECLARE_NON_COPYABLE (VexalLevelsMeter)
};

//==============================================================================
// A gain meter: the bar hangs from the 0 dB line, so the more gain is taken away the further the
// fill reaches down. Its scale can be switched while it runs.
class VexalGRMeter : public juce::Component, public juce::Timer
{
public:
    VexalGRMeter (MeterReading reading, const juce::String& name, float rangeMinimum, float rangeMaximum);
    ~VexalGRMeter() override;

    void setMeterScale (const float& minimum, const float& maximum);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void drawReadingBounds (juce::Graphics& g, juce::Point<float> bottomRight, float height) const;

    float getReading() const noexcept { return currentReading.get(); }
    const juce::String& getReadingText() const noexcept { return readingText; }
    const MeterScale& getScale() const noexcept { return scale; }

    // The bar within the meter's bounds; the filled part of it for a reading.
    juce::Rectangle<int> getBarArea() const noexcept;
    juce::Rectangle<int> getFillArea (float reading) const noexcept;

    static constexpr int nameHeight = 15;
    static constexpr int readingHeight = 11;
    static constexpr int gap = 7;
    static constexpr int barWidth = 35;
    static constexpr int barHeight = 250;

private:
    void setShownReading (float reading);

    MeterReading readingCallback;
    juce::Atomic<float> currentReading { 0.0f };
    const juce::String name;
    const float rangeMinimum;
    float scaleMinimum, scaleMaximum;
    MeterScale scale;
    const juce::Font nameFont, readingFont;
    juce::String readingText;

    JUCE_DECLARE_NON_COPYABLE (VexalGRMeter)
};

//==============================================================================
// A round lamp that lights while one of the engine's gate flags is set.
class VexalGateMeter : public juce::Component, public juce::Timer
{
public:
    explicit VexalGateMeter (GateReading gate);
    ~VexalGateMeter() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    int getFlag() const noexcept { return flag.get(); }
    juce::Rectangle<float> getLampArea() const noexcept;

    static constexpr float lampDiameter = 22.0f;

private:
    GateReading gateCallback;
    juce::Atomic<int> flag { 0 };

    JUCE_DECLARE_NON_COPYABLE (VexalGateMeter)
};

//==============================================================================
// The caption "GATE OVERRIDE" under the gate lamps, with a rule on either side.
class FreezeLabel : public juce::Component
{
public:
    FreezeLabel();

    void paint (juce::Graphics& g) override;

    // The two rules: each takes half of the width that the text leaves over.
    std::array<juce::Rectangle<int>, 2> getRuleAreas() const noexcept;

private:
    const juce::String text { "GATE OVERRIDE" };
    const juce::Font font;
    const int textWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezeLabel)
};

//==============================================================================
// The over-target bookkeeping that a loudness bar and its reading share: a held loudness that
// stays above the target for 750 polls of 20 ms (fifteen seconds) turns red.
class LUFSTargetCounter
{
public:
    void setLUFSTarget (const float& newTarget) noexcept { target = newTarget; }
    void advancePeakCounter() noexcept;
    void resetPeakCounter() noexcept { overTargetCounter = 0; }

    float getLUFSTarget() const noexcept { return target; }
    int getPeakCounter() const noexcept { return overTargetCounter; }
    bool hasStayedOverTarget() const noexcept { return overTargetCounter >= overTargetLimit; }

protected:
    juce::Colour getHoldColour (float value) const noexcept;

    static constexpr int overTargetLimit = 750;
    float target = -16.0f;
    int overTargetCounter = 0;
};

//==============================================================================
// The bar of a loudness meter: the current loudness rising from the bottom and, in hold mode, the
// held loudness as a line coloured against the target.
class LUFSPaint : public juce::Component, public LUFSTargetCounter
{
public:
    LUFSPaint (int rangeMinimum, int rangeMaximum, bool holdMode);

    void paint (juce::Graphics& g) override;

    void setValues (float current, float hold) noexcept;
    float getCurrentValue() const noexcept { return currentValue.get(); }
    float getHoldValue() const noexcept { return holdValue.get(); }

private:
    juce::Atomic<float> currentValue { -60.0f };
    juce::Atomic<float> holdValue { -60.0f };
    const float rangeMinimum, rangeMaximum;
    const bool holdMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LUFSPaint)
};

//==============================================================================
// The number under a loudness meter: the held loudness (hold mode) or the current one, coloured
// against the target. A display only: clicks do nothing.
class VexalLoudnessButton : public juce::Component, public LUFSTargetCounter
{
public:
    VexalLoudnessButton (int rangeMinimum, int rangeMaximum, bool holdMode);

    void paint (juce::Graphics& g) override;

    void setShownValue (float value);
    float getShownValue() const noexcept { return shownValue.get(); }
    const juce::String& getText() const noexcept { return text; }

private:
    juce::Atomic<float> shownValue { -41.0f };
    const float rangeMinimum;
    const bool holdMode;
    const juce::Font font;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexalLoudnessButton)
};

//==============================================================================
// A loudness meter: the name above, the bar with its scale marks, and the reading below.
class VexalLoudnessMeter : public juce::Component, public MeterTimers
{
public:
    VexalLoudnessMeter (MeterReading reading, const juce::String& name, float rangeMinimum, float rangeMaximum,
                        bool holdMode);

    void setLUFSTarget (const float& newTarget);
    void resetValueHold() noexcept;
    float calculatePeakHold (float value) noexcept;
    float getdBOffset (int value, int height) const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void drawReadingBounds (juce::Graphics& g, juce::Point<float> bottomRight, float height) const;

    const LUFSPaint& getBar() const noexcept { return bar; }
    const VexalLoudnessButton& getReadingDisplay() const noexcept { return readingDisplay; }
    const MeterScale& getScale() const noexcept { return scale; }
    juce::Rectangle<int> getBarArea() const noexcept;

    static constexpr int nameHeight = 15;
    static constexpr int barTop = 22;
    static constexpr int readingHeight = 27;
    static constexpr int barWidth = 35;
    static constexpr int barHeight = 250;
    static constexpr std::array<int, 10> scaleMarks { -40, -30, -24, -20, -16, -12, -9, -6, -3, 0 };

private:
    void poll() override;
    void releaseHold() override { resetValueHold(); }
    std::array<LUFSTargetCounter*, 2> getTargetCounters() noexcept;

    const float rangeMinimum, rangeMaximum;
    const bool holdMode;
    float target = -16.0f;
    HeldMaximum hold { rangeMinimum - 1.0f };
    MeterReading readingCallback;
    const juce::String name;
    LUFSPaint bar;
    VexalLoudnessButton readingDisplay;
    const std::array<int, 10> marks = scaleMarks;
    const MeterScale scale;
    const juce::Font nameFont;

    JUCE_DECLARE_NON_COPYABLE (VexalLoudnessMeter)
};

//==============================================================================
// A one-line loudness reading, "INTEGRATED   -16.2 LUFS": the largest value of the current second.
class VexalLUFSReading : public juce::Component, public MeterTimers
{
public:
    VexalLUFSReading (MeterReading reading, const juce::String& name, float rangeMinimum, float rangeMaximum);

    float calculatePeakHold (float value) noexcept;
    void resetValueHold() noexcept;
    void paint (juce::Graphics& g) override;

    float getShownValue() const noexcept { return shownValue.get(); }
    const juce::String& getText() const noexcept { return text; }

private:
    void poll() override;
    void releaseHold() override { resetValueHold(); }
    void setShownValue (float value);

    MeterReading readingCallback;
    juce::Atomic<float> shownValue;
    const juce::String name;
    const float rangeMinimum;
    HeldMaximum hold { rangeMinimum - 1.0f };
    const juce::Font font;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (VexalLUFSReading)
};

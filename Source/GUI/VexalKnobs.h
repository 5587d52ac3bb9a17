#pragma once

#include <JuceHeader.h>

#include "LookAndFeel/VexalLookAndFeel.h"

#include <memory>
#include <optional>

// The knobs of the Processing and Loudness tabs and their captions.

// The number typed into a knob's value pop-up: the leading number of the text ("-12.5 dB" reads
// -12.5). Text that does not start with a number holds none.
std::optional<double> parseKnobEntry (const juce::String& text);

// A rotary knob. A double-click opens a small pop-up in which the value can be typed; the typed
// value is applied when the pop-up closes. Ctrl-click (Command-click on a Mac) returns the knob to
// its default once resetToDefaultOnCommandClick has been called on it.
class VexalRotarySlider : public juce::Slider, private juce::TextEditor::Listener
{
public:
    VexalRotarySlider();
    ~VexalRotarySlider() override;

    // Opens the value pop-up at the mouse; never resets the knob.
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The pop-up's text field, while the pop-up is open.
    juce::TextEditor& getValueField() noexcept { return valueField; }

    static constexpr int valueItemId = 1;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void applyValueField();

    VexalLookAndFeel lookAndFeel;
    juce::PopupMenu valueMenu;
    juce::TextEditor valueField { {}, 0 };
};

// The caption under a knob: its text centred in the top half of its bounds.
class VexalLabel : public juce::Component
{
public:
    explicit VexalLabel (juce::String text);

    void setTextColor (const juce::Colour& colour);
    void paint (juce::Graphics&) override;

    const juce::StringArray& getLines() const noexcept { return lines; }
    juce::Colour getTextColor() const noexcept { return textColour; }

private:
    juce::StringArray lines;
    juce::Colour textColour;
    const float fontHeight = 15.0f;
    const juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexalLabel)
};

void initSlider (juce::Slider* slider, juce::String suffix);
void initLabel (VexalLabel* label);

// The knob takes the top three quarters of the box, its caption the rest.
void positionSliderLabel (juce::Rectangle<int> box, juce::Slider* slider, VexalLabel* label);

// Makes Ctrl-click (Command-click on a Mac) return the knob to its double-click return value, the
// parameter's default that its attachment gave it.
void resetToDefaultOnCommandClick (juce::Slider& knob);

// A knob for one row of the parameter table: attached to the row's parameter, captioned, and
// described for accessibility. Destroy the attachment before the knob.
struct ParameterKnob
{
    std::unique_ptr<VexalRotarySlider> knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    std::unique_ptr<VexalLabel> caption;
};

ParameterKnob makeParameterKnob (juce::AudioProcessorValueTreeState& parameters, int row);

// Builds the knob for a row and hands its parts to the owner's arrays.
VexalRotarySlider&
    addParameterKnob (juce::AudioProcessorValueTreeState& parameters, int row,
                      juce::OwnedArray<VexalRotarySlider>& knobs, juce::OwnedArray<VexalLabel>& captions,
                      juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment>& attachments);

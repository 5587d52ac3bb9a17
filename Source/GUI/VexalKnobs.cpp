#include "VexalKnobs.h"

#include "../Parameters/ExternalParameters.h"
#include "LookAndFeel/VexalColours.h"
#include "LookAndFeel/VexalFont.h"
#include "LookAndFeel/VexalText.h"

#include <cmath>

std::optional<double> parseKnobEntry (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    auto p = trimmed.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

    // A typo must not read as 0: on "LUFS Target" that is -8 LUFS once limited, its loudest setting.
    if (! (isDigit (*p) || (*p == '.' && isDigit (p[1]))))
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();

    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

//==============================================================================
VexalRotarySlider::VexalRotarySlider()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setColour (juce::Slider::thumbColourId, vexalColours::blue);
    setLookAndFeel (&lookAndFeel);

    valueField.setFont (juce::Font (12.0f, juce::Font::plain));
    valueField.setJustification (juce::Justification::centred);
    valueField.setSelectAllWhenFocused (true);
    valueField.addListener (this);

    // The knob takes the keyboard focus; the field only while the pop-up is open.
    valueField.setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
}

VexalRotarySlider::~VexalRotarySlider()
{
    juce::PopupMenu::dismissAllActiveMenus();
    valueField.removeListener (this);
    setLookAndFeel (nullptr);
}

void VexalRotarySlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    valueMenu.clear();
    valueField.setText (juce::String (getValue()), true);
    valueMenu.addCustomItem (valueItemId, valueField, 75, 20, false, nullptr, "value");
    valueField.setWantsKeyboardFocus (true);

    const auto mouse = juce::Desktop::getMousePosition();

    // The pop-up may still be open when the editor closes: its completion must then find no knob.
    valueMenu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (this).withTargetScreenArea (
                                 juce::Rectangle<int> (mouse.x, mouse.y, 45, 12)),
                             [knob = juce::Component::SafePointer<VexalRotarySlider> (this)] (int)
                             {
                                 if (knob != nullptr)
                                     knob->applyValueField();
                             });

    // Typing replaces the whole value.
    valueField.moveCaretToEnd (false);
    valueField.moveCaretToTop (true);
    valueField.toFront (true);
}

void VexalRotarySlider::applyValueField()
{
    // The slider limits the value to its range and snaps it to the interval; the attachment then
    // passes it on to the parameter. Text that holds no number leaves the knob as it is.
    if (const auto typed = parseKnobEntry (valueField.getText()))
        setValue (*typed, juce::sendNotificationAsync);

    valueField.setWantsKeyboardFocus (false);
}

void VexalRotarySlider::textEditorReturnKeyPressed (juce::TextEditor&) { juce::PopupMenu::dismissAllActiveMenus(); }

// The field keeps the Escape key from the pop-up, which would otherwise close on it.
void VexalRotarySlider::textEditorEscapeKeyPressed (juce::TextEditor&) { juce::PopupMenu::dismissAllActiveMenus(); }

//==============================================================================
VexalLabel::VexalLabel (juce::String text) : font (getRoboto().withPointHeight (fontHeight)) { lines.add (text); }

void VexalLabel::setTextColor (const juce::Colour& colour)
{
    textColour = colour;
    repaint();
}

void VexalLabel::paint (juce::Graphics& g)
{
    const auto count = lines.size();

    if (count == 0)
        return;

    const auto height = getHeight();
    const auto lineHeight = juce::jmin (height / count, height / 2);

    g.setColour (textColour);
    g.setFont (font);

    // Each line is centred on its strip; a caption wider than the knob ("TRUE PEAK dBFS") is
    // squeezed to the width both halves of the strip leave about the centre, and shows whole.
    const auto centreX = getWidth() / 2;
    const auto widest = (float) (2 * juce::jmin (centreX, getWidth() - centreX));
    const auto textHeight = font.getAscent() + font.getDescent();

    for (int i = 0; i < count; ++i)
    {
        const auto baseline = (float) (i * lineHeight) + ((float) lineHeight - textHeight) / 2.0f + font.getAscent();
        drawLineOnBaseline (g, lines[i], centreX, juce::roundToInt (baseline), juce::Justification::horizontallyCentred,
                            widest);
    }
}

//==============================================================================
void initSlider (juce::Slider* slider, juce::String suffix)
{
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextValueSuffix (suffix);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setColour (juce::Slider::thumbColourId, vexalColours::blue);
}

void initLabel (VexalLabel* label) { label->setTextColor (vexalColours::brightGrey); }

void positionSliderLabel (juce::Rectangle<int> box, juce::Slider* slider, VexalLabel* label)
{
    slider->setBounds (box.removeFromTop ((int) ((float) box.getHeight() * 0.75f)));
    label->setBounds (box);
}

void resetToDefaultOnCommandClick (juce::Slider& knob)
{
    knob.setDoubleClickReturnValue (true, knob.getDoubleClickReturnValue(), juce::ModifierKeys::commandModifier);
}

ParameterKnob makeParameterKnob (juce::AudioProcessorValueTreeState& parameters, int row)
{
    const auto index = (size_t) row;
    ParameterKnob parts;

    parts.knob = std::make_unique<VexalRotarySlider>();
    initSlider (parts.knob.get(), tvParamSuffix[index]);
    parts.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        parameters, tvParamIDs[index], *parts.knob);
    parts.knob->setTitle (tvParamIDs[index]);
    parts.knob->setDescription (tvAccessibilityDescriptions[index]);

    parts.caption = std::make_unique<VexalLabel> (tvParamLabels[index]);
    initLabel (parts.caption.get());

    return parts;
}

VexalRotarySlider&
    addParameterKnob (juce::AudioProcessorValueTreeState& parameters, int row,
                      juce::OwnedArray<VexalRotarySlider>& knobs, juce::OwnedArray<VexalLabel>& captions,
                      juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment>& attachments)
{
    auto parts = makeParameterKnob (parameters, row);
    auto& knob = *parts.knob;
    knobs.add (parts.knob.release());
    attachments.add (parts.attachment.release());
    captions.add (parts.caption.release());
    return knob;
}

#include "PluginEditor.h"

#include "GUI/LookAndFeel/VexalColours.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdlib>

DirevezuzU2vAudioProcessorEditor::DirevezuzU2vAudioProcessorEditor (DirevezuzU2vAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), audioProcessor (processorToEdit), gui (processorToEdit)
{
    // It paints all of itself: the margins around the content when the host's window is not the
    // content's shape.
    setOpaque (true);
    addAndMakeVisible (gui);
    setResizable (true, true);

    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio ((double) ((float) GUI::logicalWidth / layoutHeight()));
        limits->setMinimumWidth ((int) (minimumSizeRatio * (float) GUI::logicalWidth));
        limits->setMaximumWidth ((int) (maximumSizeRatio * (float) GUI::logicalWidth));
    }

    const auto ratio = sizeRatioFromState (audioProcessor.apvts.state.getProperty (IDs::sizeRatio));
    const auto size = sizeForRatio (ratio, layoutHeight());
    setSize (size.getWidth(), size.getHeight());

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
}

DirevezuzU2vAudioProcessorEditor::~DirevezuzU2vAudioProcessorEditor() = default;

float DirevezuzU2vAudioProcessorEditor::sizeRatioFromState (const juce::var& stored)
{
    double value = 1.0;

    if (stored.isString())
    {
        // Restored projects hold every property as text.
        const auto text = stored.toString().trim().toStdString();
        char* end = nullptr;
        value = std::strtod (text.c_str(), &end);

        if (text.empty() || end != text.c_str() + text.size())
            return 1.0f;
    }
    else if (stored.isInt() || stored.isInt64() || stored.isDouble())
    {
        value = static_cast<double> (stored);
    }

    if (! std::isfinite (value))
        return 1.0f;

    return juce::jlimit (minimumSizeRatio, maximumSizeRatio, (float) value);
}

float DirevezuzU2vAudioProcessorEditor::layoutHeight() const
{
    return (float) gui.getTabDepth() + (float) GUI::pageHeight;
}

juce::Rectangle<int> DirevezuzU2vAudioProcessorEditor::sizeForRatio (float ratio, float layoutHeight)
{
    // Far below a pixel, far above single precision's error at these sizes.
    constexpr float roundingTolerance = 1.0f / 1024.0f;

    return { (int) (ratio * (float) GUI::logicalWidth + roundingTolerance),
             (int) (layoutHeight * ratio + roundingTolerance) };
}

DirevezuzU2vAudioProcessorEditor::Placement
    DirevezuzU2vAudioProcessorEditor::placeContent (int width, int height, float layoutHeight, float storedRatio)
{
    const auto logicalWidth = (float) GUI::logicalWidth;
    const auto byWidth = juce::jmin ((float) width / logicalWidth, maximumSizeRatio);
    const auto byHeight = juce::jmin ((float) height / layoutHeight, maximumSizeRatio);
    const juce::Rectangle<int> size (width, height);

    // The scale to keep. The size the stored scale opens at keeps it: this is the editor reopened,
    // and it must not creep a pixel at each reopening. Otherwise the width decides, as for the
    // editor's own corner, as long as the editor opened at that scale would lie within this size;
    // if not, the height does (the size the editor then opens at lies within this one).
    auto kept = juce::jmin (byWidth, byHeight);

    if (sizeForRatio (storedRatio, layoutHeight) == size)
        kept = storedRatio;
    else if (size.contains (sizeForRatio (byWidth, layoutHeight)))
        kept = byWidth;

    // What is drawn never leaves the editor, not even by a fraction of a pixel (a size rounded to
    // whole pixels may be a fraction short of the layout's shape): then the content is drawn that
    // fraction smaller.
    auto drawn = juce::jmin (byWidth, byHeight);

    while (drawn > 0.0f && (drawn * logicalWidth > (float) width || drawn * layoutHeight > (float) height))
        drawn = std::nextafter (drawn, 0.0f);

    Placement placement;
    placement.scale = drawn;
    placement.origin = { juce::jmax (0, (int) std::floor (((float) width - drawn * logicalWidth) / 2.0f)),
                         juce::jmax (0, (int) std::floor (((float) height - drawn * layoutHeight) / 2.0f)) };
    placement.sizeRatio = juce::jlimit (minimumSizeRatio, maximumSizeRatio, kept);
    return placement;
}

void DirevezuzU2vAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The content covers all but the margins; they take its background.
    g.fillAll (vexalColours::darkGrey);
}

bool DirevezuzU2vAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    DBG ("editor key: " << key.getTextDescription());

    if (! key.getModifiers().isCommandDown())
        return false;

    // The key of the press itself decides: a host that hands keys to the plug-in through its own
    // interface leaves the keyboard's held-key state unknown to the plug-in.
    int index;

    if (key.getKeyCode() == '1')
        index = 0;
    else if (key.getKeyCode() == '2')
        index = 1;
    else
        return false;

    auto* tabs = gui.getTabs();

    if (tabs == nullptr)
        return false;

    tabs->setCurrentTabIndex (index, false);
    return true;
}

void DirevezuzU2vAudioProcessorEditor::resized()
{
    // Whatever size the host set stands: changing it from here would send the host a new size
    // while it is still applying this one.
    if (getWidth() < 1 || getHeight() < 1)
        return; // nothing to show, and no scale to learn from it

    const auto stored = sizeRatioFromState (audioProcessor.apvts.state.getProperty (IDs::sizeRatio));
    const auto placement = placeContent (getWidth(), getHeight(), layoutHeight(), stored);

    gui.setTopLeftPosition (0, 0);
    gui.setTransform (juce::AffineTransform::scale (placement.scale)
                          .translated ((float) placement.origin.x, (float) placement.origin.y));

    audioProcessor.apvts.state.setProperty (IDs::sizeRatio, (double) placement.sizeRatio, nullptr);
}

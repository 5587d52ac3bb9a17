#include "PluginEditor.h"

#include "PluginProcessor.h"

#include <cmath>
#include <cstdlib>

DirevezuzU2vAudioProcessorEditor::DirevezuzU2vAudioProcessorEditor (DirevezuzU2vAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), audioProcessor (processorToEdit), gui (processorToEdit)
{
    addAndMakeVisible (gui);
    setResizable (true, true);

    const auto logicalHeight = (float) gui.getTabDepth() + (float) GUI::pageHeight;

    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio ((double) ((float) GUI::logicalWidth / logicalHeight));
        limits->setMinimumWidth ((int) (minimumSizeRatio * (float) GUI::logicalWidth));
        limits->setMaximumWidth ((int) (maximumSizeRatio * (float) GUI::logicalWidth));
    }

    const auto ratio = sizeRatioFromState (audioProcessor.apvts.state.getProperty (IDs::sizeRatio));
    setSize ((int) (ratio * (float) GUI::logicalWidth), (int) (logicalHeight * ratio));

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

void DirevezuzU2vAudioProcessorEditor::paint (juce::Graphics&) {}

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
    const auto scale = (float) getWidth() / (float) gui.getWidth();
    gui.setTransform (juce::AffineTransform::scale (scale));
    gui.setTopLeftPosition (0, 0);

    audioProcessor.apvts.state.setProperty (IDs::sizeRatio, (double) scale, nullptr);
}

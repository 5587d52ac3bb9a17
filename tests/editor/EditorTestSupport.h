#pragma once

#include "GUI/GUI.h"
#include "GUI/LookAndFeel/VexalColours.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace editor_testing
{
// Lets queued messages, timers and asynchronous callbacks run, as the host's message loop does.
inline void pump (int milliseconds = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// Lets the message loop run until the condition holds; false if it still does not after the timeout.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
            return false;

        pump (5);
    }

    return true;
}

// Colours as drawn: the framework blends in integers, so a channel may be off by one or two.
inline bool near (juce::Colour found, juce::Colour expected, int tolerance = 2)
{
    return std::abs ((int) found.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs ((int) found.getGreen() - (int) expected.getGreen()) <= tolerance
           && std::abs ((int) found.getBlue() - (int) expected.getBlue()) <= tolerance;
}

inline juce::String describe (juce::Colour colour) { return colour.toDisplayString (true); }

// What a translucent colour looks like over an opaque one.
inline juce::Colour over (juce::Colour below, juce::Colour above) { return below.overlaidWith (above); }

// A processor and its editor, as a host holds them; the editor is not on the screen.
class EditorFixture : public ::testing::Test
{
protected:
    std::unique_ptr<DirevezuzU2vAudioProcessor> processor = std::make_unique<DirevezuzU2vAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void openEditor() { editor.reset (processor->createEditor()); }

    void TearDown() override
    {
        editor.reset();
        pump (10);
    }

    juce::ValueTree state() { return processor->apvts.state; }

    GUI& gui()
    {
        auto* found = dynamic_cast<GUI*> (editor->getChildComponent (0));
        EXPECT_NE (found, nullptr);
        return *found;
    }

    // The header's components, in their order: preset bar, bypass button, title menu.
    juce::Component& presetBar() { return *gui().getComps()[0]; }
    VexalTextButton& bypassButton() { return dynamic_cast<VexalTextButton&> (*gui().getComps()[1]); }
    VexalTitleMenu& titleMenu() { return dynamic_cast<VexalTitleMenu&> (*gui().getComps()[2]); }
    VexalTabs& tabs() { return *gui().getTabs(); }

    // The state a host would keep for this processor, with some properties changed.
    juce::MemoryBlock stateWith (const juce::NamedValueSet& properties, const juce::Identifier& without = {})
    {
        auto tree = processor->apvts.copyState();

        for (const auto& property : properties)
            tree.setProperty (property.name, property.value, nullptr);

        if (! without.isNull())
            tree.removeProperty (without, nullptr);

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
        return blob;
    }

    void restore (const juce::MemoryBlock& blob)
    {
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
    }
};
} // namespace editor_testing

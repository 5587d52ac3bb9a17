#pragma once

#include "GUI/GUI.h"
#include "GUI/LookAndFeel/VexalColours.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace editor_testing
{
// Lets queued messages, timers and asynchronous callbacks run, as the host's message loop does.
inline void pump (int milliseconds = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// How long a test waits for something the message loop brings about. A wait costs nothing once
// its condition holds; the deadline is generous because a loaded machine, or a process paused by
// its scheduler, may not run the loop for a good while.
constexpr int defaultWaitMs = 10000;

// Lets the message loop run until the condition holds; false if it still does not after the timeout.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = defaultWaitMs)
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

// As pumpUntil, for an assertion: a failure names what was waited for.
inline testing::AssertionResult waitFor (const juce::String& what, const std::function<bool()>& condition,
                                         int timeoutMs = defaultWaitMs)
{
    if (pumpUntil (condition, timeoutMs))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "gave up after " << timeoutMs << " ms waiting for " << what;
}

// Runs the message loop until every message queued so far (asynchronous updates, modal callbacks,
// calls posted to the message thread) has been delivered: the queue is first in, first out, so a
// message posted now arrives after all of them. For checks that such a message changed nothing.
inline testing::AssertionResult deliverQueuedMessages (const juce::String& what)
{
    const auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return waitFor ("a message posted after " + what + " to arrive", [delivered] { return delivered->load(); });
}

// Runs the message loop until a timer started now has ticked twice. The message loop's timers
// fall due in the order of their next ticks and all that are due are called together, so by then
// every running timer with this interval or a shorter one has ticked at least once since the
// call, however late the loop ran. For checks that a timer's tick changed nothing, where the
// timer cannot be driven by hand.
inline testing::AssertionResult waitForTimerTicks (int intervalMs, const juce::String& whose)
{
    struct Probe : juce::Timer
    {
        std::atomic<int> ticks { 0 };
        void timerCallback() override { ++ticks; }
    } probe;

    probe.startTimer (intervalMs);
    const auto result =
        waitFor ("a tick of " + whose + " (" + juce::String (intervalMs) + " ms)", [&] { return probe.ticks >= 2; });
    probe.stopTimer();
    return result;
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

// Every component of a type under a component, at any depth, in the order of the children.
template <typename T>
std::vector<T*> allOfType (juce::Component& root)
{
    std::vector<T*> found;

    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<T*> (child))
            found.push_back (typed);

        const auto below = allOfType<T> (*child);
        found.insert (found.end(), below.begin(), below.end());
    }

    return found;
}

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

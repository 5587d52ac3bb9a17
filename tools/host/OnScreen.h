#pragma once

#include "XScreen.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace dzhost
{
// What the commands that open windows share: the message loop run while they wait, the pointer
// kept off their windows, and pictures of the screen saved as files.

// Lets the framework (and, through its run loop, the plug-in) handle events and timers.
void pump (int milliseconds);

// Pumps until the condition holds; false if it still does not after the timeout. The timeout is
// generous, for a loaded machine: it costs nothing while things go right.
bool pumpWhileNot (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

// Pumps until the condition holds, or throws HostError after the timeout naming what it waited for.
void pumpUntil (const std::function<bool()>& condition, const juce::String& what, int timeoutMilliseconds = 10000);

// Puts the pointer in the screen's far corner, where it hovers over nothing of ours.
void moveThePointerAway();

// Writes the pixels as a PNG file, replacing the target whole or not at all; throws HostError.
void savePicture (const xscreen::Pixels& pixels, const juce::File& target);
} // namespace dzhost

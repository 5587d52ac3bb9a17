#pragma once

#include "CommandLine.h"

#include <cstdio>

namespace dzhost
{
// Opens the plug-in's own editor on the X display and saves a picture of it.
void runSnapshot (const Invocation& invocation, std::FILE* out);

// Drives the editor the way users and hosts do (resizing, tabs, bypass, state restores, the About
// box, opening and closing many times) while audio runs on another thread; throws on the first
// thing that goes wrong.
void runEditorLifecycle (const Invocation& invocation, std::FILE* out);

// Steps through presets with the editor's preset bar as a user does, clicking on the X display
// (next, next, previous three times, then an item of the menu's "Default Presets"), while audio runs,
// and prints in JSON the preset name and the parameter values the host sees after each step.
void runEditorPresets (const Invocation& invocation, std::FILE* out);
} // namespace dzhost

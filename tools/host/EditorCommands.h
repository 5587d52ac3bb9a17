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
} // namespace dzhost

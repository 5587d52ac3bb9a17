#pragma once

#include "CommandLine.h"

#include <cstdio>

namespace dzhost
{
// For tests: opens the plug-in's editor view through the bare VST 3 interfaces, as a host that
// builds its own window does, and gives the view a size with onSize alone, without asking
// checkSizeConstraint first (as some hosts do when the user drags their window to any shape).
// Saves a picture of the view (and, given a point, clicks there and waits for the open tab to
// change), then closes it and opens a new one, and prints in JSON the size asked for, the size the
// view reports, the stored sizeRatio, the open tab after the click and the reopened view's size.
void runViewSize (const Invocation& invocation, std::FILE* out);
} // namespace dzhost

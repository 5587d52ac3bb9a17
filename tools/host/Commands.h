#pragma once

#include "CommandLine.h"

#include <cstdio>

namespace dzhost
{
// Runs one command; its results go to `out`, which carries nothing else, so that scripts can read
// it. Throws HostError on failure.
void runCommand (const Invocation& invocation, std::FILE* out);
} // namespace dzhost

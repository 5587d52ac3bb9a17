#pragma once

#include <juce_core/juce_core.h>

namespace Utility
{

// Shows a folder in the desktop's file browser and returns at once.
//
// On Linux the folder goes to xdg-open as one argument of an argument list: no shell reads the
// path, so spaces, quotes or dollar signs in it are just characters. The opener runs detached from
// the host (in a session of its own, with no inherited file descriptors and its own signal
// settings), and nothing is left behind for the host to reap, however long the opener runs.
// Returns false, having started nothing, when there is no xdg-open on the PATH or the folder is
// not a folder. Elsewhere the system opens the folder itself.
bool showFolderInFileBrowser (const juce::File& folder);

} // namespace Utility

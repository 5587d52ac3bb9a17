#pragma once

#include <JuceHeader.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace testing_support
{
// The plug-in writes below the user's home (its preset folder, the toolkit's settings). CTest and
// the fuzz script point HOME at a folder in the build tree; a run started by hand from a shell gets
// a scratch folder named after the run instead, so that nothing ever writes into the real home.
inline void keepOutOfTheRealHome (const char* scratchFolderName)
{
    const char* home = std::getenv ("HOME");
    const auto* account = getpwuid (getuid());

    if (home != nullptr && *home != 0 && (account == nullptr || juce::File (home) != juce::File (account->pw_dir)))
        return;

    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile (juce::String (scratchFolderName) + "-" + juce::String (static_cast<int> (getuid())));
    scratch.createDirectory();
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
}
} // namespace testing_support

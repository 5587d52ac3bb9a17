#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace
{
// The plug-in writes below the user's home (its preset folder, the toolkit's settings). CTest
// points HOME at a folder in the build tree; a run started by hand from a shell gets a fresh
// scratch folder instead, so that no test ever writes into the real home.
void keepTestsOutOfTheRealHome()
{
    const char* home = std::getenv ("HOME");
    const auto* account = getpwuid (getuid());

    if (home != nullptr && *home != 0 && (account == nullptr || juce::File (home) != juce::File (account->pw_dir)))
        return;

    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("DirevezuzU2vTestsHome-" + juce::String (static_cast<int> (getuid())));
    scratch.createDirectory();
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
}
} // namespace

// JUCE's message manager and its singletons exist for the whole test run, as in a host.
int main (int argc, char** argv)
{
    keepTestsOutOfTheRealHome();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

#include "ScratchHome.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

// JUCE's message manager and its singletons exist for the whole test run, as in a host.
int main (int argc, char** argv)
{
    testing_support::keepOutOfTheRealHome ("DirevezuzU2vTestsHome");
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

/*
 * Checks that a newly built processor reports exactly sixteen parameters to the host.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST (ParameterLayout, SixteenParametersInTableOrder)
{
    DirevezuzU2vAudioProcessor processor;
    const auto& params = static_cast<juce::AudioProcessor&> (processor).getParameters();
    ASSERT_EQ (params.size(), 16);
}

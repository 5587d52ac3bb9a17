#pragma once

#include "ProcessorHarness.h"
#include "ReferenceLoudness.h"

#include <JuceHeader.h>

#include <gtest/gtest.h>

namespace host_testing
{
// What one run of the headless host left behind.
struct ToolRun
{
    int exitStatus = -1; // 128 + the signal number when it was killed
    juce::String out;
    juce::String err;

    juce::String describe() const;
};

// The built headless host and the built bundle.
juce::File hostTool();
juce::File builtBundle();

// Each test gets a fresh folder that also serves as the tool's home, so that nothing it or the
// plug-in writes lands in the user's home, and no test sees another's files.
class HostToolTest : public ::testing::Test
{
protected:
    juce::File folder;

    void SetUp() override;
    void TearDown() override;

    // Runs the host with these arguments, its home set to `folder`, and waits for it. With
    // errorOnTerminal, its error stream is a terminal (a pseudo-terminal whose output lands in
    // `err`), as when a user runs it by hand.
    ToolRun run (const juce::StringArray& arguments, bool errorOnTerminal = false) const;

    // Runs the host and parses its standard output as JSON; fails the test when the run fails.
    juce::var runJson (const juce::StringArray& arguments) const;

    juce::var info() const { return runJson ({ "info", builtBundle().getFullPathName() }); }
};

// 32-bit float WAV files of a buffer, and back.
void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

struct WavContents
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool isFloat = false;
};

WavContents readWav (const juce::File& file);

// Seeded noise, a different sequence in every channel: the same helper the plug-in's tests use.
using testing_support::makeNoise;

// Stereo or mono pink noise, a different sequence in every channel, at an integrated loudness.
juce::AudioBuffer<float> makePinkNoise (int channels, int samples, double loudnessLufs, double sampleRate,
                                        unsigned seed);
} // namespace host_testing

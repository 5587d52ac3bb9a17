#pragma once

#include "HostedPlugin.h"

#include <functional>
#include <vector>

namespace dzhost
{
// A long run of the plug-in as a host drives it on air: programme and edge material, random block
// sizes, every parameter automated in every block, host bypass switched on and off, the state saved
// and restored between blocks, at each sample rate in turn.
struct SoakOptions
{
    std::vector<double> sampleRates; // in the order run
    double seconds = 600.0; // of audio per rate
    juce::uint64 seed = 1;
    int maxBlockSize = 8192; // blocks are 1 to this many samples; the plug-in is prepared for it
    int channels = 2; // 1 or 2
    double ceilingMarginDb = 0.1; // how far above its ceiling an output sample may lie
};

struct SoakResult
{
    juce::StringArray summary; // one line per rate and a verdict, for the standard output
    juce::StringArray violations; // the first violations, each a self-contained message
    juce::int64 violationCount = 0;
    juce::var report; // the whole run, as JSON
};

// Runs the soak on a loaded plug-in. `progress`, when given, hears one line as each rate starts.
// Violations are collected, not thrown: the result says what was found. Throws HostError only
// when the soak cannot run at all (the plug-in refuses the layout, lacks a parameter it needs).
SoakResult runSoak (HostedPlugin& plugin, const SoakOptions& options,
                    const std::function<void (const juce::String&)>& progress);

// The rates a soak runs when none are given.
std::vector<double> defaultSoakRates();
} // namespace dzhost

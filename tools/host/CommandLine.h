#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace dzhost
{
// One "--set ID=VALUE": a parameter, named as the host shows it, and a plain value in its own units.
struct ParameterSetting
{
    juce::String parameterId;
    double plainValue = 0.0;
    juce::String valueText; // as typed, for messages
};

// What is done to a fresh plug-in instance before it is used.
struct InstanceOptions
{
    juce::String preset; // a factory preset's name or a preset file, applied before the settings
    std::vector<ParameterSetting> settings;
    bool hostBypass = false;
};

struct Invocation
{
    enum class Command
    {
        help,
        info,
        render,
        stateSave,
        stateLoad,
        generate,
        soak,
        snapshot,
        editorLifecycle,
        editorPresets,
        viewSize
    };

    Command command = Command::help;
    juce::File bundle;
    juce::File input;
    juce::File output; // render and generate
    juce::File stateFile;
    InstanceOptions instance;
    int blockSize = 512;

    double seconds = 10.0;
    double sampleRate = 48000.0;
    int channels = 2;

    // soak
    std::vector<double> sampleRates; // every --rate given, in order
    juce::int64 seed = 1;
    int maxBlockSize = 8192;
    juce::File reportFile;
    double ceilingMarginDb = 0.1;

    // snapshot (output is the picture)
    int tab = 0; // 1 to 3; 0 keeps the tab of the state
    int editorWidth = 1000;
    bool editorBypass = false;
    juce::File programme; // played through the plug-in while the editor is open

    // editor-lifecycle
    int editorCycles = 50;

    // editor-presets: the item of the preset menu's "Default Presets" chosen, counted from 1
    int presetMenuItem = 1;

    // view-size: the size given to the editor's view (output is the picture), and a point of the
    // view clicked afterwards (none while negative)
    int viewWidth = 1000;
    int viewHeight = 710;
    int viewClickX = -1;
    int viewClickY = -1;
};

// Reads the arguments after the program name; throws UsageError on anything it does not accept.
Invocation parseCommandLine (const juce::StringArray& arguments);

juce::String usageText();

// A whole decimal or scientific number; nothing before or after it, and finite.
std::optional<double> parseNumber (const juce::String& text);
} // namespace dzhost

/*
 * Turns the program's arguments into an Invocation. The first argument names the command, the
 * command's required positional arguments follow in a fixed order, and any options come last.
 * ArgumentReader holds the arguments not yet consumed and hands them out front to back. The
 * positional reads stop at the first argument starting with "--", and readOptions then consumes
 * the rest, accepting only the options listed for that command. Every number passes through
 * parseNumber and a range check, and anything not accepted ends the parse by throwing UsageError,
 * so a returned Invocation holds only values within the ranges set here.
 */
#include "CommandLine.h"

#include "HostError.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace dzhost
{
namespace
{
// The arguments of one command: positional ones in order, options by name.
class ArgumentReader
{
public:
    // Copies the arguments from index `first` onward; parseCommandLine passes 1, so the command
    // name itself is never read again.
    ArgumentReader (const juce::StringArray& arguments, int first)
    {
        for (int i = first; i < arguments.size(); ++i)
            remaining.add (arguments[i]);
    }

    bool isEmpty() const { return remaining.isEmpty(); }

    // Looks only at the front argument, so callers test isEmpty first; on an empty list JUCE's
    // operator[] yields an empty string and the test is simply false.
    bool nextIsOption() const { return remaining[0].startsWith ("--"); }

    // Consumes the front argument; every positional and option read goes through here, so
    // arguments are used strictly in the order they were typed.
    juce::String take()
    {
        auto value = remaining[0];
        remaining.remove (0);
        return value;
    }

    // A positional argument must be present and must not look like an option, so "render B.vst3
    // --block 64" fails with "missing IN.wav" instead of taking "--block" as the input file's
    // name; `what` names the expected argument in the message.
    juce::String takePositional (const char* what)
    {
        if (isEmpty() || nextIsOption())
            throw UsageError (juce::String ("missing ") + what);

        return take();
    }

    // An option's value: "--name VALUE" or "--name=VALUE".
    juce::String takeOptionValue (const juce::String& option, const juce::String& inlineValue, bool hasInlineValue)
    {
        // "--name=VALUE" carries its value in the same argument, so nothing further is consumed.
        if (hasInlineValue)
            return inlineValue;

        // Otherwise the next argument is the value as it stands, whatever it looks like, so
        // "--preset --set" takes "--set" as the preset's name.
        if (isEmpty())
            throw UsageError ("option " + option + " needs a value");

        return take();
    }

private:
    // The arguments not yet consumed, front first.
    juce::StringArray remaining;
};

// A relative path is resolved against the working directory at parse time, and the resulting
// juce::File keeps that full path afterwards.
juce::File fileArgument (const juce::String& path)
{
    // An empty path would otherwise resolve to the working directory itself.
    if (path.isEmpty())
        throw UsageError ("an empty path was given");

    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

ParameterSetting parseSetting (const juce::String& text)
{
    // The split is at the last '=', so a name holding '=' stays whole: "A=B=3" gives the name
    // "A=B" and the value "3".
    const auto separator = text.lastIndexOfChar ('=');

    // A negative index means there is no '=' at all, and zero means an empty name, as in "=3";
    // both are rejected.
    if (separator <= 0)
        throw UsageError ("--set takes \"ID=VALUE\", not \"" + text + "\"");

    ParameterSetting setting;
    // Both parts are trimmed, so "Gain = -3" gives the name "Gain" and the value "-3".
    setting.parameterId = text.substring (0, separator).trim();
    setting.valueText = text.substring (separator + 1).trim();

    // The value must be a plain number; a unit, as in "-3dB", makes parseNumber fail.
    const auto value = parseNumber (setting.valueText);

    if (! value)
        throw UsageError ("the value of \"" + setting.parameterId + "\" is not a number: \"" + setting.valueText
                          + "\"");

    // plainValue is still in the parameter's own units and is not range-checked here; valueText
    // keeps the typed form for messages.
    setting.plainValue = *value;
    return setting;
}

// Accepts a number only if it is whole and lies from lowest to highest inclusive. "512", "512.0"
// and "5.12e2" all give 512, while "512.5", or "0" when lowest is 1, throws with `option` named in
// the message.
int parseWholeNumber (const juce::String& option, const juce::String& text, int lowest, int highest)
{
    const auto value = parseNumber (text);

    if (! value || *value != std::floor (*value) || *value < lowest || *value > highest)
        throw UsageError (option + " takes a whole number from " + juce::String (lowest) + " to "
                          + juce::String (highest) + ", not \"" + text + "\"");

    // The range check above keeps the value inside the int bounds passed in, so this cast cannot
    // overflow.
    return static_cast<int> (*value);
}

// Like parseWholeNumber but keeps fractions; both ends are inclusive, so --seconds accepts exactly
// 0.01 and 3600.
double parseRangedNumber (const juce::String& option, const juce::String& text, double lowest, double highest)
{
    const auto value = parseNumber (text);

    if (! value || *value < lowest || *value > highest)
        throw UsageError (option + " takes a number from " + juce::String (lowest) + " to " + juce::String (highest)
                          + ", not \"" + text + "\"");

    return *value;
}

// Reads the options of one command; `allowed` lists the ones it accepts.
void readOptions (ArgumentReader& reader, Invocation& invocation, const juce::StringArray& allowed)
{
    // Consumes every remaining argument, and each one must be an option, since the positional ones
    // were read before this is called.
    while (! reader.isEmpty())
    {
        const auto argument = reader.take();

        if (! argument.startsWith ("--"))
            throw UsageError ("unexpected argument \"" + argument + "\"");

        const auto equals = argument.indexOfChar ('=');
        // An '=' counts only after the first character, so "--block=64" splits into "--block" and
        // "64"; without one, the whole argument is the option's name.
        const auto hasInlineValue = equals > 0;
        const auto option = hasInlineValue ? argument.substring (0, equals) : argument;
        const auto inlineValue = hasInlineValue ? argument.substring (equals + 1) : juce::String();

        // Checking `allowed` first means an option that belongs to another command, such as
        // --block given to info, is rejected instead of being silently stored.
        if (! allowed.contains (option))
            throw UsageError ("unknown option " + option + " for this command");

        // The value is read only when an option's branch calls this, so --bypass and
        // --editor-bypass, which take no value, never consume the next argument.
        const auto value = [&] { return reader.takeOptionValue (option, inlineValue, hasInlineValue); };

        if (option == "--bypass")
        {
            // "--bypass=1" is rejected rather than having its value ignored.
            if (hasInlineValue)
                throw UsageError ("--bypass takes no value");

            invocation.instance.hostBypass = true;
        }
        else if (option == "--preset")
        {
            // The preset stays empty until set, and an empty value is rejected just below, so a
            // non-empty preset here can only come from an earlier --preset.
            if (invocation.instance.preset.isNotEmpty())
                throw UsageError ("--preset may be given once");

            invocation.instance.preset = value();

            if (invocation.instance.preset.isEmpty())
                throw UsageError ("--preset takes a factory preset's name or a preset file");
        }
        else if (option == "--set")
        {
            // --set may be repeated; settings are kept in the order given.
            invocation.instance.settings.push_back (parseSetting (value()));
        }
        else if (option == "--block")
        {
            invocation.blockSize = parseWholeNumber (option, value(), 1, 65536);
        }
        else if (option == "--seconds")
        {
            invocation.seconds = parseRangedNumber (option, value(), 0.01, 3600.0);
        }
        else if (option == "--rate")
        {
            // Each --rate overwrites sampleRate, so the last one wins for the single-rate
            // commands, and it is also appended to sampleRates, which soak runs in order.
            invocation.sampleRate = parseWholeNumber (option, value(), 8000, 384000);
            invocation.sampleRates.push_back (invocation.sampleRate);
        }
        else if (option == "--seed")
        {
            // Any non-negative int is a valid seed.
            invocation.seed = parseWholeNumber (option, value(), 0, std::numeric_limits<int>::max());
        }
        else if (option == "--max-block")
        {
            invocation.maxBlockSize = parseWholeNumber (option, value(), 1, 65536);
        }
        else if (option == "--report")
        {
            invocation.reportFile = fileArgument (value());
        }
        else if (option == "--ceiling-margin")
        {
            invocation.ceilingMarginDb = parseRangedNumber (option, value(), -60.0, 60.0);
        }
        else if (option == "--channels")
        {
            // Up to 8 channels pass here; soak narrows this further once all options are read.
            invocation.channels = parseWholeNumber (option, value(), 1, 8);
        }
        else if (option == "--tab")
        {
            // Tab 0, the default, cannot be given here; leaving the option out is the only way to
            // keep the state's tab.
            invocation.tab = parseWholeNumber (option, value(), 1, 3);
        }
        else if (option == "--width")
        {
            invocation.editorWidth = parseWholeNumber (option, value(), 750, 1250);
        }
        else if (option == "--editor-bypass")
        {
            if (hasInlineValue)
                throw UsageError ("--editor-bypass takes no value");

            invocation.editorBypass = true;
        }
        else if (option == "--play")
        {
            invocation.programme = fileArgument (value());
        }
        else if (option == "--cycles")
        {
            invocation.editorCycles = parseWholeNumber (option, value(), 1, 10000);
        }
        else if (option == "--menu-item")
        {
            invocation.presetMenuItem = parseWholeNumber (option, value(), 1, 100);
        }
    }
}
} // namespace

// strtod must consume the whole trimmed text and give a finite result. " 12.5 " gives 12.5, "12dB"
// stops at 'd' and gives nothing, and "1e999" overflows to infinity and is refused, as are "inf"
// and "nan".
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    // Text with nothing but spaces in it is refused before strtod is reached.
    if (trimmed.isEmpty())
        return std::nullopt;

    // strtod needs a NUL-terminated char string, and its end pointer is then compared with the end
    // of that same string.
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

Invocation parseCommandLine (const juce::StringArray& arguments)
{
    Invocation invocation;

    if (arguments.isEmpty())
        throw UsageError ("no command given");

    // A help request ignores everything after it and returns the default Invocation, whose command
    // is help.
    if (arguments[0] == "help" || arguments[0] == "--help" || arguments[0] == "-h")
        return invocation;

    const auto& command = arguments[0];
    // From here on, each command reads its positionals first, in its fixed order, and readOptions
    // then takes whatever is left.
    ArgumentReader reader (arguments, 1);

    if (command == "info")
    {
        invocation.command = Invocation::Command::info;
        invocation.bundle = fileArgument (reader.takePositional ("BUNDLE.vst3"));
        readOptions (reader, invocation, { "--rate" });
    }
    else if (command == "render")
    {
        invocation.command = Invocation::Command::render;
        invocation.bundle = fileArgument (reader.takePositional ("BUNDLE.vst3"));
        invocation.input = fileArgument (reader.takePositional ("IN.wav"));
        invocation.output = fileArgument (reader.takePositional ("OUT.wav"));
        readOptions (reader, invocation, { "--preset", "--set", "--block", "--bypass" });
    }
    else if (command == "state")
    {
        // The command is not set until the action is known. The bundle and the file are read first
        // in either case, so "state B.vst3 copy F" fails only on the action.
        invocation.bundle = fileArgument (reader.takePositional ("BUNDLE.vst3"));
        const auto action = reader.takePositional ("save or load");
        invocation.stateFile = fileArgument (reader.takePositional ("FILE"));

        if (action == "save")
        {
            invocation.command = Invocation::Command::stateSave;
            readOptions (reader, invocation, { "--preset", "--set", "--bypass" });
        }
        else if (action == "load")
        {
            invocation.command = Invocation::Command::stateLoad;
            // An empty allowed list makes any option an error for load.
            readOptions (reader, invocation, {});
        }
        else
        {
            throw UsageError ("state takes save or load, not \"" + action + "\"");
        }
    }
    else if (command == "generate")
    {
        invocation.command = Invocation::Command::generate;
        invocation.output = fileArgument (reader.takePositional ("OUT.wav"));
        readOptions (reader, invocation, { "--seconds", "--rate", "--channels" });
    }
    else if (command == "soak")
    {
        invocation.command = Invocation::Command::soak;
        invocation.bundle = fileArgument (reader.takePositional ("BUNDLE.vst3"));
        // Soak's default of 600 seconds is set before the options are read, so --seconds can still
        // override it; other commands keep the Invocation's default of 10.
        invocation.seconds = 600.0;
        readOptions (reader, invocation,
                     { "--seconds", "--rate", "--seed", "--max-block", "--channels", "--report", "--ceiling-margin" });

        // --channels has already limited the count to 1 to 8; soak accepts only mono or stereo.
        if (invocation.channels > 2)
            throw UsageError ("soak runs mono (--channels 1) or stereo (--channels 2), not "
                              + juce::String (invocation.channels) + " channels");
    }
    else if (command == "snapshot")
    {
        invocation.command = Invocation::Command::snapshot;
        invocation.bundle = fileArgument (reader.takePositional ("BUNDLE.vst3"));
        invocation.output = fileArgument (reader.takePositional ("OUT.png"));
        readOptions (reader, invocation, { "--tab", "--width", "--preset", "--set", "--play", "--editor-bypass" });
    }
    else if (command == "editor-lifecycle")
    {
        // A test aid, not in the usage text: drives the plug-in's editor through a user's and a
        // host's actions while audio runs, and fails on anything that goes wrong.
        invocation.command = Invocation::Command::editorLifecycle;
        invocation.bundle = fileArgument (reader.takePositional ("BUNDLE.vst3"));
        readOptions (reader, invocation, { "--cycles" });
    }
    else if (command == "editor-presets")
    {
        // A test aid, not in the usage text: steps through presets with the editor's preset bar,
        // clicked on the X display, and prints in JSON what the host sees after each step.
        invocation.command = Invocation::Command::editorPresets;
        invocation.bundle = fileArgument (reader.takePositional ("BUNDLE.vst3"));
        readOptions (reader, invocation, { "--preset", "--menu-item" });
    }
    else if (command == "view-size")
    {
        // A test aid, not in the usage text: gives the editor's view a size with onSize alone, as
        // a host does that asks no constraint first, and saves a picture of it; with a point, then
        // clicks there: view-size BUNDLE.vst3 OUT.png WIDTH HEIGHT [CLICK_X CLICK_Y].
        invocation.command = Invocation::Command::viewSize;
        invocation.bundle = fileArgument (reader.takePositional ("BUNDLE.vst3"));
        invocation.output = fileArgument (reader.takePositional ("OUT.png"));
        invocation.viewWidth = parseWholeNumber ("WIDTH", reader.takePositional ("WIDTH"), 1, 4000);
        invocation.viewHeight = parseWholeNumber ("HEIGHT", reader.takePositional ("HEIGHT"), 1, 4000);

        // The click point is optional. A further positional means a click, while an option or the
        // end of the list means none, and both coordinates stay at -1.
        if (! reader.isEmpty() && ! reader.nextIsOption())
        {
            // The front argument is known to be present and not an option, so take() is enough;
            // the ranges keep the point inside the view, for example 0 to 799 for a width of 800.
            invocation.viewClickX = parseWholeNumber ("CLICK_X", reader.take(), 0, invocation.viewWidth - 1);
            // Once CLICK_X is given, CLICK_Y is required.
            invocation.viewClickY =
                parseWholeNumber ("CLICK_Y", reader.takePositional ("CLICK_Y"), 0, invocation.viewHeight - 1);
        }

        readOptions (reader, invocation, {});
    }
    else
    {
        throw UsageError ("unknown command \"" + command + "\"");
    }

    return invocation;
}

juce::String usageText()
{
    // Printed by runCommand for the help command. Its defaults and ranges repeat those in
    // Invocation and in readOptions, so a change to one side is a change to both.
    return "usage:\n"
           "  DirevezuzU2vHost info BUNDLE.vst3 [--rate R]\n"
           "  DirevezuzU2vHost render BUNDLE.vst3 IN.wav OUT.wav [--preset NAME] [--set \"ID=VALUE\"]... [--block N]\n"
           "                   [--bypass]\n"
           "  DirevezuzU2vHost state BUNDLE.vst3 save FILE [--preset NAME] [--set \"ID=VALUE\"]... [--bypass]\n"
           "  DirevezuzU2vHost state BUNDLE.vst3 load FILE\n"
           "  DirevezuzU2vHost generate OUT.wav [--seconds S] [--rate R] [--channels C]\n"
           "  DirevezuzU2vHost soak BUNDLE.vst3 [--seconds S] [--rate R]... [--seed N] [--max-block N] [--channels 1|2]\n"
           "                   [--report FILE] [--ceiling-margin DB]\n"
           "  DirevezuzU2vHost snapshot BUNDLE.vst3 OUT.png [--tab N] [--width W] [--preset NAME] [--set \"ID=VALUE\"]...\n"
           "                   [--editor-bypass] [--play IN.wav]\n"
           "\n"
           "info      prints the plug-in's description as JSON: names, class IDs, latency (prepared at R Hz,\n"
           "          default 48000), bus layouts, parameters\n"
           "render    processes IN.wav through the plug-in in blocks of N samples (default 512) at the file's\n"
           "          rate and channel count (mono or stereo) and writes OUT.wav, 32-bit float, of the same length;\n"
           "          prints the peak, RMS and loudness (LUFS, LU, dBTP) of input and output and the output's\n"
           "          distance from the LUFS Target, and on a terminal its progress\n"
           "          --preset  a factory preset by name (such as Heavy_-16LUFS) or a .tprst preset file,\n"
           "                  applied before any --set\n"
           "          --set   a parameter by the name the host shows, VALUE in the parameter's own units\n"
           "          --bypass  turns the host's bypass parameter on\n"
           "state     save: writes the plug-in's state blob from a fresh instance, after any --set\n"
           "          load: restores FILE into a fresh instance and prints the resulting state as JSON\n"
           "generate  writes a synthetic programme of speech- and music-like passages (default 10 s,\n"
           "          48000 Hz, 2 channels) as a 32-bit float WAV file\n"
           "soak      runs S seconds (default 600) of programme and edge material (silence, near-silence,\n"
           "          full-scale square waves, DC, impulses, loud noise) through the plug-in at each rate R\n"
           "          (default 44100, 48000, 96000 and 192000 Hz), in blocks of 1 to N samples (default 8192),\n"
           "          with every parameter automated in every block, host bypass switched and the state saved\n"
           "          and restored between blocks; random but repeatable for a seed (default 1). It fails on a\n"
           "          non-finite output sample, a sample more than DB (default 0.1) above the ceiling (0.906776 x\n"
           "          True Peak x Master Out; mono: the output must be the input delayed by the latency), a processing\n"
           "          slow-down over quiet material or over time, or resident memory growth; prints a line per\n"
           "          rate and writes the whole run as JSON to --report\n"
           "snapshot  opens the plug-in's editor on the X display, W pixels wide (750 to 1250, default 1000),\n"
           "          on tab N (1 PROCESSING, 2 LOUDNESS, 3 CODEC; default: the tab of the state), after any\n"
           "          --preset and --set, and saves a picture of it as a PNG file; --editor-bypass turns the\n"
           "          editor's bypass button on; --play first plays IN.wav through the plug-in in real time,\n"
           "          so that the meters show it. Needs an X server (DISPLAY; xvfb-run will do)\n"
           "\n"
           "exit status: 0 done, 1 failed (the reason is on the error stream), 2 bad command line\n";
}
} // namespace dzhost

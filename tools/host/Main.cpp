// DirevezuzU2vHost: a headless VST 3 host for scripts and tests. See usageText() for the commands.

#include "Commands.h"
#include "HostError.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

int main (int argc, char* argv[])
{
    // The tool's results are the only thing on its standard output: anything the framework or the
    // plug-in prints there goes to the error stream instead.
    std::FILE* out = stdout;
    std::fflush (stdout);
    const auto resultsDescriptor = dup (STDOUT_FILENO);

    if (resultsDescriptor >= 0 && dup2 (STDERR_FILENO, STDOUT_FILENO) >= 0)
        if (auto* results = fdopen (resultsDescriptor, "w"))
            out = results;

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    dzhost::Invocation invocation;

    try
    {
        invocation = dzhost::parseCommandLine (arguments);
    }
    catch (const dzhost::UsageError& e)
    {
        std::fprintf (stderr, "DirevezuzU2vHost: %s\n\n%s", e.what(), dzhost::usageText().toRawUTF8());
        return dzhost::exitUsage;
    }

    const juce::ScopedJuceInitialiser_GUI framework;

    try
    {
        dzhost::runCommand (invocation, out);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "DirevezuzU2vHost: error: %s\n", e.what());
        return dzhost::exitFailure;
    }

    std::fflush (out);
    return dzhost::exitSuccess;
}

/*
 * Helpers shared by the host tests. SetUp gives each test a temporary folder and TearDown removes
 * it. run starts the built headless host as a child process with its home set to that folder, and
 * collects its exit status, standard output and error stream in a ToolRun. runJson builds on run
 * to parse the tool's output, while the WAV and pink-noise helpers make and read audio files for
 * the tool. run writes its capture files inside the folder, so it belongs between SetUp and
 * TearDown.
 */
#include "HostTool.h"

#include "TestSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace host_testing
{
juce::String ToolRun::describe() const
{
    return "exit status " + juce::String (exitStatus) + "\n--- stdout ---\n" + out + "\n--- stderr ---\n" + err;
}

juce::File hostTool() { return juce::File (DZ_HOST_TOOL); }

juce::File builtBundle()
{
    // NAME.vst3/Contents/x86_64-linux/NAME.so
    return juce::File (DZ_PLUGIN_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

void HostToolTest::SetUp()
{
    // Tests run in parallel processes: the process ID keeps their folders apart.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto name =
        juce::String ("dz-host-") + test->test_suite_name() + "-" + test->name() + "-" + juce::String (getpid());
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    // A folder left by an earlier process with the same ID is removed first, so the test starts
    // empty.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
}

void HostToolTest::TearDown() { folder.deleteRecursively(); }

ToolRun HostToolTest::run (const juce::StringArray& arguments, bool errorOnTerminal) const
{
    const auto outFile = folder.getNonexistentChildFile ("stdout", ".txt");
    const auto errFile = folder.getNonexistentChildFile ("stderr", ".txt");

    std::vector<std::string> argumentStrings { hostTool().getFullPathName().toStdString() };

    for (const auto& a : arguments)
        argumentStrings.push_back (a.toStdString());

    std::vector<std::string> environmentStrings;

    // Every HOME entry is dropped (rfind at position 0 is a prefix test), and one pointing at the
    // test folder is added after the loop.
    for (auto** e = environ; *e != nullptr; ++e)
        if (std::string (*e).rfind ("HOME=", 0) != 0)
            environmentStrings.emplace_back (*e);

    environmentStrings.push_back ("HOME=" + folder.getFullPathName().toStdString());

    std::vector<char*> argv, envp;

    for (auto& a : argumentStrings)
        argv.push_back (a.data());

    for (auto& e : environmentStrings)
        envp.push_back (e.data());

    // posix_spawn needs both arrays ended by a null pointer. The pointers stay valid because the
    // string vectors are not changed after this.
    argv.push_back (nullptr);
    envp.push_back (nullptr);

    // With errorOnTerminal, the tool's error stream is the far side of a pseudo-terminal that this
    // process holds open (so that the terminal stays up however early or late the tool writes) and
    // reads from.
    int terminal = -1, terminalFarSide = -1;

    if (errorOnTerminal)
    {
        terminal = posix_openpt (O_RDWR | O_NOCTTY);
        const auto* name =
            terminal >= 0 && grantpt (terminal) == 0 && unlockpt (terminal) == 0 ? ptsname (terminal) : nullptr;
        terminalFarSide = name != nullptr ? open (name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;

        if (terminalFarSide < 0)
        {
            if (terminal >= 0)
                close (terminal);

            ToolRun failed;
            failed.err = "cannot open a pseudo-terminal";
            return failed;
        }

        // The near side is marked close-on-exec so the child does not inherit it. The far side,
        // opened with O_CLOEXEC, still reaches the child as descriptor 2 because dup2 clears that
        // flag on the copy.
        fcntl (terminal, F_SETFD, FD_CLOEXEC);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard input is /dev/null, so the tool reads end of file at once instead of waiting for
    // input.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                      0644);

    if (errorOnTerminal)
        posix_spawn_file_actions_adddup2 (&actions, terminalFarSide, 2);
    else
        posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);

    ToolRun result;
    pid_t child = 0;
    // posix_spawn returns an error number rather than setting errno. argv[0] is a full path, so no
    // PATH search is needed.
    const auto spawned = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);

    int status = 0;
    // When spawning failed there is no child to wait for, so the terminal loop below stops at its
    // first quiet poll.
    bool reaped = spawned != 0;
    juce::MemoryOutputStream terminalOutput;

    // Read the terminal while the tool runs, so that it never waits for room to write, and what is
    // left once it has ended.
    while (terminal >= 0)
    {
        pollfd readable { terminal, POLLIN, 0 };
        char bytes[4096];

        if (poll (&readable, 1, 100) > 0)
        {
            if (const auto count = read (terminal, bytes, sizeof (bytes)); count > 0)
            {
                terminalOutput.write (bytes, static_cast<size_t> (count));
                continue;
            }
        }

        // The loop ends only on a poll that finds nothing to read after the child has been reaped,
        // so output written just before exit is still collected.
        if (reaped)
            break;

        if (waitpid (child, &status, WNOHANG) == child)
            reaped = true;
    }

    if (terminal >= 0)
    {
        close (terminalFarSide);
        close (terminal);
    }

    if (spawned != 0)
    {
        result.err = "cannot start " + hostTool().getFullPathName();
        return result;
    }

    // A wait interrupted by a signal is retried. Any other failure returns the result with its
    // exit status still -1.
    while (! reaped)
    {
        if (waitpid (child, &status, 0) == child)
            reaped = true;
        else if (errno != EINTR)
            return result;
    }

    // A killed child maps to 128 plus the signal, for instance 137 for SIGKILL's 9.
    result.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    result.out = outFile.loadFileAsString();
    result.err = terminal >= 0 ? terminalOutput.toString() : errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

// Both checks are non-fatal, so on failure the returned var may be void or not an object. Callers
// assert isObject before using it.
juce::var HostToolTest::runJson (const juce::StringArray& arguments) const
{
    const auto result = run (arguments);
    EXPECT_EQ (result.exitStatus, 0) << result.describe();

    juce::var parsed;
    const auto parsing = juce::JSON::parse (result.out, parsed);
    EXPECT_TRUE (parsing.wasOk() && parsed.isObject()) << parsing.getErrorMessage() << "\n" << result.describe();
    return parsed;
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer now owns the stream. Had createWriterFor failed, the unique_ptr would still have
    // deleted it.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

WavContents readWav (const juce::File& file)
{
    // Fails the test and returns an empty buffer with a sample rate of 0 when the file is missing
    // or unreadable.
    WavContents contents;

    if (! file.existsAsFile())
    {
        ADD_FAILURE() << "no file " << file.getFullPathName();
        return contents;
    }

    juce::WavAudioFormat wav;
    // The reader takes ownership of the input stream and deletes it when done.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return contents;
    }

    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = reader->bitsPerSample;
    contents.isFloat = reader->usesFloatingPointData;
    contents.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&contents.audio, 0, contents.audio.getNumSamples(), 0, true, true);
    return contents;
}

juce::AudioBuffer<float> makePinkNoise (int channels, int samples, double loudnessLufs, double sampleRate,
                                        unsigned seed)
{
    juce::AudioBuffer<float> audio (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
    {
        // Channel ch is seeded with seed + ch, so the channels differ while the whole buffer
        // repeats for the same seed.
        const auto noise = TestSignals::pinkNoise (static_cast<size_t> (samples), seed + static_cast<unsigned> (ch));

        for (int n = 0; n < samples; ++n)
            audio.setSample (ch, n, static_cast<float> (0.1 * noise[static_cast<size_t> (n)]));
    }

    const auto measured = ReferenceLoudness::integrated (audio, sampleRate);
    // The gain moves the measured integrated loudness to the target. For example, measured -30
    // LUFS with a target of -20 gives 10^(10/20), about 3.16.
    audio.applyGain (static_cast<float> (std::pow (10.0, (loudnessLufs - measured) / 20.0)));
    return audio;
}
} // namespace host_testing

// Audio through the built bundle, loaded by the headless host.

#include "HostTool.h"
#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace host_testing;

class HostRender : public HostToolTest
{
protected:
    juce::File input (const juce::AudioBuffer<float>& audio, double sampleRate, const char* name = "in.wav") const
    {
        const auto file = folder.getChildFile (name);
        writeFloatWav (file, audio, sampleRate);
        return file;
    }

    WavContents render (const juce::File& in, const juce::StringArray& options, const char* name = "out.wav") const
    {
        const auto out = folder.getChildFile (name);
        juce::StringArray arguments { "render", builtBundle().getFullPathName(), in.getFullPathName(),
                                      out.getFullPathName() };
        arguments.addArray (options);

        const auto result = run (arguments);
        EXPECT_EQ (result.exitStatus, 0) << result.describe();
        return readWav (out);
    }

    int reportedLatency() const { return static_cast<int> (info()["latencySamples"]); }

    int reportedLatencyAt (double sampleRate) const
    {
        const auto description = runJson (
            { "info", builtBundle().getFullPathName(), "--rate", juce::String (juce::roundToInt (sampleRate)) });
        EXPECT_EQ (static_cast<double> (description["latencySampleRate"]), sampleRate);
        return static_cast<int> (description["latencySamples"]);
    }
};

namespace
{
// The mixer's crossfade between processed and dry signal takes 50 ms.
int rampSamples (double sampleRate) { return static_cast<int> (std::ceil (0.05 * sampleRate)); }
} // namespace

TEST_F (HostRender, StereoAudioComesBackAsFloatOfTheSameLengthAndFinite)
{
    // An odd length, so that the last block is a short one.
    constexpr double rate = 44100.0;
    const auto source = makeNoise (2, 44100 + 37, 0.3f, 11);
    const auto in = input (source, rate);

    const auto out = render (in, {});
    ASSERT_EQ (out.audio.getNumChannels(), 2);
    ASSERT_EQ (out.audio.getNumSamples(), source.getNumSamples());
    EXPECT_EQ (out.sampleRate, rate);
    EXPECT_EQ (out.bitsPerSample, 32u);
    EXPECT_TRUE (out.isFloat);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* samples = out.audio.getReadPointer (ch);
        EXPECT_TRUE (
            std::all_of (samples, samples + out.audio.getNumSamples(), [] (float s) { return std::isfinite (s); }));
        EXPECT_GT (out.audio.getRMSLevel (ch, 0, out.audio.getNumSamples()), 1.0e-3f)
            << "channel " << ch << " fell silent";
    }

    // The host's block size does not change the result.
    const auto smallBlocks = render (in, { "--block", "64" }, "out-64.wav");
    ASSERT_EQ (smallBlocks.audio.getNumSamples(), out.audio.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < out.audio.getNumSamples(); ++n)
            ASSERT_EQ (smallBlocks.audio.getSample (ch, n), out.audio.getSample (ch, n))
                << "channel " << ch << ", sample " << n;
}

TEST_F (HostRender, MonoFilePassesDelayedByTheReportedLatency)
{
    // The engine processes stereo only: in a mono layout the audio goes through unprocessed, as
    // late as processed audio would be.
    constexpr double rate = 48000.0;
    const auto latency = reportedLatency();
    const auto source = makeNoise (1, 30000, 0.3f, 5);

    const auto out = render (input (source, rate), {});
    ASSERT_EQ (out.audio.getNumChannels(), 1);
    ASSERT_EQ (out.audio.getNumSamples(), source.getNumSamples());

    for (int n = 0; n < source.getNumSamples(); ++n)
        ASSERT_EQ (out.audio.getSample (0, n), n < latency ? 0.0f : source.getSample (0, n - latency))
            << "sample " << n;
}

TEST_F (HostRender, HostBypassGivesTheInputDelayedByTheReportedLatency)
{
    constexpr double rate = 48000.0;
    const auto latency = reportedLatency();
    const auto source = makeNoise (2, 24000, 0.3f, 3);
    const auto in = input (source, rate);

    for (const auto* block : { "512", "7" })
    {
        SCOPED_TRACE (juce::String ("block ") + block);
        const auto out = render (in, { "--bypass", "--block", block });
        ASSERT_EQ (out.audio.getNumSamples(), source.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            for (int n = rampSamples (rate); n < source.getNumSamples(); ++n)
                ASSERT_EQ (out.audio.getSample (ch, n), source.getSample (ch, n - latency))
                    << "channel " << ch << ", sample " << n;
    }
}

// A sample that is not a number, or infinite, must not make the output non-finite, nor stay in any
// path of the plug-in (processed, bypassed by the host, or passed through in a mono layout): it is
// taken as silence, so the output is the one for the same input with zeros in its place.
TEST_F (HostRender, NonFiniteInputSamplesAreTakenAsSilence)
{
    constexpr double rate = 48000.0;
    constexpr int length = 12 * 48000;
    constexpr int lastSeconds = 5 * 48000;
    const auto stereo = makePinkNoise (2, length, -20.0, rate, 31);
    juce::AudioBuffer<float> mono (1, length);
    mono.copyFrom (0, 0, stereo, 0, 0, length);

    // The bad samples: 1000 to 1009 of every channel not a number, sample 2000 of the left +inf
    // and sample 3000 of the right (in mono, of the one channel) -inf.
    const auto spoil = [] (juce::AudioBuffer<float> audio, bool withZeros)
    {
        const auto last = audio.getNumChannels() - 1;
        const auto bad = [&] (float value) { return withZeros ? 0.0f : value; };

        for (int ch = 0; ch <= last; ++ch)
            for (int n = 1000; n < 1010; ++n)
                audio.setSample (ch, n, bad (std::numeric_limits<float>::quiet_NaN()));

        audio.setSample (0, 2000, bad (std::numeric_limits<float>::infinity()));
        audio.setSample (last, 3000, bad (-std::numeric_limits<float>::infinity()));
        return audio;
    };

    const struct
    {
        const char* what;
        const juce::AudioBuffer<float>& audio;
        juce::StringArray options;
    } cases[] = {
        { "stereo", stereo, {} },
        { "stereo, host bypass", stereo, { "--bypass" } },
        { "mono", mono, {} },
    };

    const auto check = [&] (const auto& c)
    {
        const auto out = render (input (spoil (c.audio, false), rate, "bad.wav"), c.options, "bad-out.wav");
        const auto reference = render (input (spoil (c.audio, true), rate, "zeros.wav"), c.options, "zeros-out.wav");
        ASSERT_EQ (out.audio.getNumSamples(), length);
        ASSERT_EQ (reference.audio.getNumSamples(), length);

        for (int ch = 0; ch < out.audio.getNumChannels(); ++ch)
        {
            const auto* samples = out.audio.getReadPointer (ch);
            const auto* expected = reference.audio.getReadPointer (ch);
            EXPECT_EQ (std::count_if (samples, samples + length, [] (float x) { return ! std::isfinite (x); }), 0)
                << "channel " << ch;
            EXPECT_TRUE (std::equal (samples + length - lastSeconds, samples + length, expected + length - lastSeconds))
                << "channel " << ch;
        }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        check (c);
    }
}

// render tells its user the loudness of what went in and what came out, as an outside meter
// measures it in the files, and how far the output lies from the loudness target in force.
TEST_F (HostRender, ReportsLoudnessRangeAndTruePeakOfInputAndOutput)
{
    // Stepped pink noise, 4 s each at -28, -16 and -22 LUFS: a programme with a loudness range.
    constexpr double rate = 48000.0;
    constexpr int step = 4 * 48000;
    juce::AudioBuffer<float> programme (2, 3 * step);
    const double levels[] { -28.0, -16.0, -22.0 };

    for (int i = 0; i < 3; ++i)
    {
        const auto part = makePinkNoise (2, step, levels[i], rate, 40 + 2 * static_cast<unsigned> (i));

        for (int ch = 0; ch < 2; ++ch)
            programme.copyFrom (ch, i * step, part, ch, 0, step);
    }

    const auto in = input (programme, rate);
    const auto out = folder.getChildFile ("out.wav");
    const auto result = run ({ "render", builtBundle().getFullPathName(), in.getFullPathName(), out.getFullPathName(),
                               "--set", "LUFS Target=-18" });
    ASSERT_EQ (result.exitStatus, 0) << result.describe();

    const auto lines = juce::StringArray::fromLines (result.out);
    const auto lineStartingWith = [&] (const juce::String& start)
    {
        for (const auto& line : lines)
            if (line.startsWith (start))
                return line.fromFirstOccurrenceOf (start, false, false);

        ADD_FAILURE() << "no line \"" << start << "\" in\n" << result.out;
        return juce::String();
    };

    // "integrated -16.02 LUFS, range 3.10 LU, true peak -1.05 dBTP"
    const auto figureAfter = [] (const juce::String& line, const char* name)
    { return line.fromFirstOccurrenceOf (name, false, false).trim().getDoubleValue(); };

    const struct
    {
        const char* line;
        ReferenceLoudness::Measures expected;
    } cases[] = {
        { "input loudness: ", ReferenceLoudness::measure (programme, rate) },
        { "output loudness: ", ReferenceLoudness::measure (readWav (out).audio, rate) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto line = lineStartingWith (c.line);
        EXPECT_TRUE (line.matchesWildcard ("integrated * LUFS, range * LU, true peak * dBTP", false)) << line;

        // The figures are printed to two decimals.
        EXPECT_NEAR (figureAfter (line, "integrated"), c.expected.integratedLufs, 0.0051) << line;
        EXPECT_NEAR (figureAfter (line, "range"), c.expected.rangeLu, 0.0051) << line;
        EXPECT_NEAR (figureAfter (line, "true peak"), c.expected.truePeakDbtp, 0.0051) << line;
    }

    // The input's own figures, as a check that the programme is what it should be.
    EXPECT_NEAR (cases[0].expected.rangeLu, 12.0, 1.5);

    // "+0.35 LU (LUFS Target -18.00 LUFS)"
    const auto against = lineStartingWith ("output against target: ");
    EXPECT_TRUE (against.matchesWildcard ("* LU (LUFS Target -18.00 LUFS)", false)) << against;
    EXPECT_NEAR (against.getDoubleValue(), cases[1].expected.integratedLufs + 18.0, 0.0101) << against;
}

// On a terminal a render of more than a few seconds shows its progress on one line of the error
// stream that it keeps overwriting; in a log or a pipe it shows nothing of it.
TEST_F (HostRender, ShowsProgressOnATerminalOnly)
{
    constexpr double rate = 48000.0;
    const auto longer = input (makeNoise (2, 6 * 48000, 0.1f, 8), rate, "six-seconds.wav");
    const auto shorter = input (makeNoise (2, 2 * 48000, 0.1f, 9), rate, "two-seconds.wav");

    const struct
    {
        const char* what;
        juce::File in;
        bool onTerminal, shown;
    } cases[] = {
        { "6 s on a terminal", longer, true, true },
        { "6 s into a file", longer, false, false },
        { "2 s on a terminal", shorter, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = folder.getChildFile ("out.wav");
        const auto result = run (
            { "render", builtBundle().getFullPathName(), c.in.getFullPathName(), out.getFullPathName() }, c.onTerminal);
        ASSERT_EQ (result.exitStatus, 0) << result.describe();
        EXPECT_EQ (result.err.contains ("x real time"), c.shown) << result.describe();

        if (c.shown)
        {
            // Each update returns to the start of the line; the last one shows the whole render.
            EXPECT_TRUE (result.err.contains ("\rrender: 100 % (6.0 of 6.0 s), ")) << result.describe();
            EXPECT_FALSE (result.out.contains ("real time")) << result.describe();
        }
    }
}

// At other rates the bundle converts to the model's 48 kHz and back: the host learns the latency at
// the file's rate, the host's bypass gives the input delayed by exactly that, and the processed
// audio lies that far behind the input (cross-correlation, to within a sample).
TEST_F (HostRender, AtOtherRatesTheLatencyIsTheRatesOwnAndBypassLinesUp)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto latency = reportedLatencyAt (rate);
        EXPECT_NE (latency, reportedLatency());

        const auto source = makeNoise (2, static_cast<int> (1.5 * rate), 0.3f, 9);
        const auto in = input (source, rate);

        const auto bypassed = render (in, { "--bypass", "--block", "333" }, "bypassed.wav");
        ASSERT_EQ (bypassed.audio.getNumSamples(), source.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            for (int n = rampSamples (rate); n < source.getNumSamples(); ++n)
                ASSERT_EQ (bypassed.audio.getSample (ch, n), source.getSample (ch, n - latency))
                    << "channel " << ch << ", sample " << n;

        const auto processed = render (in, {}, "processed.wav");
        const auto delay = TestSignals::correlationDelay (testing_support::channelOf (source, 0),
                                                          testing_support::channelOf (processed.audio, 0),
                                                          static_cast<size_t> (0.5 * rate), latency - 16, latency + 16);
        EXPECT_NEAR (delay, latency, 1.0);
    }
}

TEST_F (HostRender, FailuresExitNonZeroWithAMessageAndWriteNothing)
{
    const auto stereo = input (makeNoise (2, 4800, 0.3f, 1), 48000.0, "stereo.wav");
    const auto surround = input (makeNoise (6, 4800, 0.3f, 2), 48000.0, "surround.wav");
    const auto notAudio = folder.getChildFile ("text.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("this is not a WAV file\n"));

    const auto bundle = builtBundle().getFullPathName();
    const auto missingBundle = folder.getChildFile ("none.vst3").getFullPathName();
    const auto missingInput = folder.getChildFile ("none.wav");
    const auto out = folder.getChildFile ("failed.wav");

    struct Case
    {
        const char* what;
        juce::String bundle;
        juce::File input;
        juce::StringArray options;
        int exitStatus;
        const char* message;
    };

    // clang-format off
    const Case cases[] = {
        { "missing input",            bundle,        missingInput, {},                                 1, "input file not found" },
        { "unreadable WAV",           bundle,        notAudio,     {},                                 1, "cannot read" },
        { "six channels",             bundle,        surround,     {},                                 1, "only mono and stereo" },
        { "missing bundle",           missingBundle, stereo,       {},                                 1, "no VST 3 bundle" },
        { "unknown ID",               bundle,        stereo,       { "--set", "Loudness=3" },          1, "unknown parameter ID \"Loudness\"" },
        { "above range",              bundle,        stereo,       { "--set", "Drive=35.5" },          1, "out of range" },
        { "below range",              bundle,        stereo,       { "--set", "LUFS Target=-31" },     1, "out of range" },
        { "between switch positions", bundle,        stereo,       { "--set", "Gate to Zero=0.5" },    1, "whole numbers" },
        { "not a number",             bundle,        stereo,       { "--set", "Drive=loud" },          2, "not a number" },
        { "not finite",               bundle,        stereo,       { "--set", "Drive=nan" },           2, "not a number" },
        { "no value",                 bundle,        stereo,       { "--set", "Drive" },               2, "ID=VALUE" },
        { "block of zero",            bundle,        stereo,       { "--block", "0" },                 2, "--block" },
        { "unknown option",           bundle,        stereo,       { "--preset-name", "x" },           2, "unknown option" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray arguments { "render", c.bundle, c.input.getFullPathName(), out.getFullPathName() };
        arguments.addArray (c.options);

        const auto result = run (arguments);
        EXPECT_EQ (result.exitStatus, c.exitStatus) << result.describe();
        EXPECT_TRUE (result.err.contains (c.message)) << result.describe();
        EXPECT_FALSE (out.exists());
    }
}

//==============================================================================
class HostGenerate : public HostToolTest
{
};

TEST_F (HostGenerate, WritesTheSameProgrammeEveryTimeAtABroadcastLevel)
{
    const auto first = folder.getChildFile ("first.wav");
    const auto second = folder.getChildFile ("second.wav");

    for (const auto& file : { first, second })
    {
        const auto result = run ({ "generate", file.getFullPathName(), "--seconds", "3", "--rate", "44100" });
        ASSERT_EQ (result.exitStatus, 0) << result.describe();
    }

    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    EXPECT_TRUE (a == b);

    const auto programme = readWav (first);
    ASSERT_EQ (programme.audio.getNumChannels(), 2);
    EXPECT_EQ (programme.audio.getNumSamples(), 3 * 44100);
    EXPECT_EQ (programme.sampleRate, 44100.0);
    EXPECT_TRUE (programme.isFloat);

    const auto peak =
        juce::Decibels::gainToDecibels (programme.audio.getMagnitude (0, programme.audio.getNumSamples()));
    EXPECT_NEAR (peak, -3.0f, 0.01f);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto rms =
            juce::Decibels::gainToDecibels (programme.audio.getRMSLevel (ch, 0, programme.audio.getNumSamples()));
        EXPECT_GT (rms, -30.0f);
        EXPECT_LT (rms, -14.0f);
    }

    // Left and right differ: the music is spread across the stereo image.
    const auto* left = programme.audio.getReadPointer (0);
    const auto* right = programme.audio.getReadPointer (1);
    EXPECT_FALSE (std::equal (left, left + programme.audio.getNumSamples(), right));
}

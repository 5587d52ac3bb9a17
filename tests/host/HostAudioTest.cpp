// Audio through the built bundle, loaded by the headless host.

#include "HostTool.h"
#include "TestSignals.h"

#include <cmath>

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
        ASSERT_EQ (out.audio.getSample (0, n), n < latency ? 0.0f : source.getSample (0, n - latency)) << "sample " << n;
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

/*
 * Measures the loudness of a rendered programme and shows how far a render has got.
 * ProgrammeLoudness wraps one libebur128 state that is set up at construction for integrated
 * loudness, loudness range and true peak. Its add() interleaves each planar JUCE block into a
 * reused scratch buffer and feeds it to the state; the readers query that state afterwards, and
 * describe() formats their figures. RenderProgress starts timing at construction and redraws one
 * stderr line at most every 250 ms through update(). Its finish() draws the final figures and ends
 * the line.
 */
#include "RenderMeasures.h"

#include "HostError.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace dzhost
{
namespace
{
// Formats a figure with two decimals. Infinities, such as the integrated loudness of a silent
// programme, are spelled out as -inf or inf.
juce::String figure (double value)
{
    if (std::isinf (value))
        return value < 0.0 ? "-inf" : "inf";

    return juce::String (value, 2);
}
} // namespace

// libebur128's destroy call takes the address of the pointer, so the deleter passes the address of
// its own copy.
void ProgrammeLoudness::StateDeleter::operator() (ebur128_state* s) const { ebur128_destroy (&s); }

// The sample rate is rounded to whole hertz for libebur128, so 44100.4 becomes 44100.
ProgrammeLoudness::ProgrammeLoudness (int channels, double sampleRate)
    : state (ebur128_init (static_cast<unsigned int> (channels), static_cast<unsigned long> (std::lround (sampleRate)),
                           EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK))
    , numChannels (channels)
{
    // A null state means the library refused the channel count or the rate. Throwing here means no
    // object is ever left holding a null state.
    if (state == nullptr)
        throw HostError ("cannot measure the loudness of " + juce::String (channels) + " channels at "
                         + juce::String (sampleRate) + " Hz");
}

ProgrammeLoudness::~ProgrammeLoudness() = default;

// numSamples must not exceed the buffer's length, and the buffer needs at least numChannels
// channels. The scratch buffer only grows: a block of 512 stereo frames takes 1024 floats, and a
// later block of 256 frames reuses them.
void ProgrammeLoudness::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto needed = numSamples * numChannels;

    if (needed > interleavedCapacity)
    {
        // Left uncleared, because the loop below writes every slot up to needed.
        interleaved.allocate (static_cast<size_t> (needed), false);
        interleavedCapacity = needed;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);

        // Frame n of channel ch lands at n * numChannels + ch; with two channels, sample 3 of the
        // right channel goes to index 7.
        for (int n = 0; n < numSamples; ++n)
            interleaved[n * numChannels + ch] = std::isfinite (samples[n]) ? samples[n] : 0.0f;
    }

    // The count passed is frames per channel, not floats.
    if (ebur128_add_frames_float (state.get(), interleaved.get(), static_cast<size_t> (numSamples)) != EBUR128_SUCCESS)
        throw HostError ("the loudness measurement failed");
}

double ProgrammeLoudness::integratedLufs() const
{
    // Starts at -inf, so this value remains if the library leaves the result unwritten.
    double loudness = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global (state.get(), &loudness);
    return loudness;
}

double ProgrammeLoudness::rangeLu() const
{
    double range = 0.0;
    ebur128_loudness_range (state.get(), &range);
    return range;
}

double ProgrammeLoudness::truePeakDbtp() const
{
    // Starting at 0 means a silent channel adds nothing, and a channel whose query fails is
    // skipped.
    double peak = 0.0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        double channelPeak = 0.0;

        if (ebur128_true_peak (state.get(), static_cast<unsigned int> (ch), &channelPeak) == EBUR128_SUCCESS)
            peak = juce::jmax (peak, channelPeak);
    }

    // Converts the linear peak to dBTP: 0.5 gives about -6.02. If every channel stayed at 0, the
    // result is -inf instead of log10 (0).
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
}

juce::String ProgrammeLoudness::describe() const
{
    return "integrated " + figure (integratedLufs()) + " LUFS, range " + figure (rangeLu()) + " LU, true peak "
           + figure (truePeakDbtp()) + " dBTP";
}

//==============================================================================
RenderProgress::RenderProgress (double programmeSeconds)
    : totalSeconds (programmeSeconds)
    , shown (programmeSeconds > shortestProgrammeShown && isatty (STDERR_FILENO) != 0)
    , startTime (juce::Time::getMillisecondCounterHiRes())
    , lastShown (startTime)
{
}

// Cheap enough to call on every block. It only reads the clock and draws when 250 ms have passed
// since the last draw or since construction.
void RenderProgress::update (double secondsDone)
{
    // A few updates a second are plenty for the eye and cost nothing; the first comes once the
    // speed means something.
    if (shown && juce::Time::getMillisecondCounterHiRes() - lastShown >= 250.0)
        show (secondsDone);
}

void RenderProgress::finish()
{
    // Nothing was ever drawn, so no newline is owed to the stream.
    if (! shown)
        return;

    // Draws the full length, so the line ends at 100 % whatever the last update showed.
    show (totalSeconds);
    std::fputc ('\n', stderr);
    std::fflush (stderr);
}

void RenderProgress::show (double secondsDone)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    lastShown = now;

    const auto elapsed = (now - startTime) / 1000.0;
    // Only reached when shown, so totalSeconds is above 5 and the division is defined. For
    // example, 7.5 of 10 s gives 75. The clamp keeps an overshoot at 100.
    const auto percent = juce::roundToInt (100.0 * juce::jlimit (0.0, 1.0, secondsDone / totalSeconds));
    // Speed is programme seconds per wall second: 20 s rendered in 4 s reads 5.0 x real time.
    const auto speed = elapsed > 0.0 ? juce::String (secondsDone / elapsed, 1) + " x real time" : juce::String ("-");

    // Back to the start of the line, the new figures, then clear whatever the last line left.
    const auto line = "\rrender: " + juce::String (percent) + " % (" + juce::String (secondsDone, 1) + " of "
                      + juce::String (totalSeconds, 1) + " s), " + speed + "\x1b[K";
    std::fputs (line.toRawUTF8(), stderr);
    std::fflush (stderr);
}
} // namespace dzhost

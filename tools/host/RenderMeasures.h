#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <memory>

namespace dzhost
{
// Loudness after ITU-R BS.1770 / EBU R128 of a whole programme, measured by libebur128 block by
// block: integrated loudness, loudness range and true peak. A sample that is not a finite number
// is measured as silence.
class ProgrammeLoudness
{
public:
    ProgrammeLoudness (int channels, double sampleRate);
    ~ProgrammeLoudness();

    void add (const juce::AudioBuffer<float>& buffer, int numSamples);

    double integratedLufs() const; // -inf while nothing passed the gates
    double rangeLu() const;
    double truePeakDbtp() const; // the largest of the channels; -inf for digital silence

    // "integrated -16.02 LUFS, range 3.10 LU, true peak -1.05 dBTP"
    juce::String describe() const;

private:
    struct StateDeleter
    {
        void operator() (ebur128_state* state) const;
    };

    std::unique_ptr<ebur128_state, StateDeleter> state;
    int numChannels;
    juce::HeapBlock<float> interleaved;
    int interleavedCapacity = 0;
};

// One line of progress on the error stream, overwritten in place: the share done and the speed as
// a multiple of real time. Shown only for a programme longer than a few seconds and only when the
// error stream is a terminal, so that logs and scripts never see it.
class RenderProgress
{
public:
    explicit RenderProgress (double programmeSeconds);

    void update (double secondsDone);
    // Shows the final figures and ends the line.
    void finish();

    static constexpr double shortestProgrammeShown = 5.0;

private:
    const double totalSeconds;
    const bool shown;
    const double startTime;
    double lastShown;

    void show (double secondsDone);
};
} // namespace dzhost

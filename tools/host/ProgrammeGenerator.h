#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dzhost
{
struct ProgrammeSpec
{
    double seconds = 10.0;
    double sampleRate = 48000.0;
    int channels = 2;
};

// A deterministic test programme with the dynamics of broadcast material: passages of speech-like
// sound (formant-filtered voice with syllables and pauses) alternate with music-like passages
// (plucked chords, bass, drums and noise hats), each in turn at a normal, a quieter and a louder
// level, with peaks at -3 dBFS. The first two channels are left and right; a mono programme is
// their sum, and further channels repeat them.
juce::AudioBuffer<float> generateProgramme (const ProgrammeSpec& spec);

// The peak of the programme, in dBFS.
constexpr double programmePeakDecibels = -3.0;
} // namespace dzhost

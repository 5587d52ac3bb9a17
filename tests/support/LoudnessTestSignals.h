#pragma once

#include <JuceHeader.h>

#include "Ebu128LoudnessMeter/Ebu128LoudnessMeter.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

// Test signals and helpers shared by the loudness tests.
namespace LoudnessTestSignals
{

inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

inline int secondsToSamples (double seconds, double sampleRate)
{
    return static_cast<int> (std::lround (seconds * sampleRate));
}

// Adds a sine of the given peak level (dBFS) to samples [start, start + length) of one channel. The
// phase runs from sample 0 of the buffer, so level changes within a tone keep it continuous.
inline void addTone (juce::AudioBuffer<float>& buffer, int channel, int start, int length, double frequency,
                     double sampleRate, double peakDb)
{
    const auto amplitude = dbToGain (peakDb);
    const auto step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const auto period = sampleRate / frequency;
    auto* data = buffer.getWritePointer (channel);

    // A whole number of samples per period (1 kHz at 48 kHz): one period serves the whole tone.
    if (period == std::floor (period) && period <= 4096.0)
    {
        const auto periodLength = static_cast<int> (period);
        std::vector<double> table (static_cast<size_t> (periodLength));

        for (int i = 0; i < periodLength; ++i)
            table[static_cast<size_t> (i)] = amplitude * std::sin (step * i);

        for (int i = start; i < start + length; ++i)
            data[i] += static_cast<float> (table[static_cast<size_t> (i % periodLength)]);

        return;
    }

    for (int i = start; i < start + length; ++i)
        data[i] += static_cast<float> (amplitude * std::sin (step * i));
}

// Adds Gaussian white noise of the given RMS level (dBFS) to a range of one channel.
inline void addNoise (juce::AudioBuffer<float>& buffer, int channel, int start, int length, double rmsDb,
                      std::mt19937& random)
{
    std::normal_distribution<double> gaussian (0.0, dbToGain (rmsDb));
    auto* data = buffer.getWritePointer (channel);

    for (int i = start; i < start + length; ++i)
        data[i] += static_cast<float> (gaussian (random));
}

// A channel level at or below this leaves the channel silent.
constexpr double silentDb = -1000.0;

// A run of a sine (1 kHz unless stated) with one peak level (dBFS) per channel.
struct ToneSegment
{
    double seconds;
    std::vector<double> levelsDb; // one per channel
};

inline juce::AudioBuffer<float> makeToneSequence (const std::vector<ToneSegment>& segments, int numChannels,
                                                  double sampleRate, double frequency = 1000.0)
{
    int total = 0;
    for (const auto& segment : segments)
        total += secondsToSamples (segment.seconds, sampleRate);

    juce::AudioBuffer<float> buffer (numChannels, total);
    buffer.clear();

    int start = 0;
    for (const auto& segment : segments)
    {
        const auto length = secondsToSamples (segment.seconds, sampleRate);

        for (int ch = 0; ch < numChannels; ++ch)
            if (segment.levelsDb[static_cast<size_t> (ch)] > silentDb)
                addTone (buffer, ch, start, length, frequency, sampleRate, segment.levelsDb[static_cast<size_t> (ch)]);

        start += length;
    }

    return buffer;
}

struct Readings
{
    float shortTerm, maxShortTerm, momentary, maxMomentary, integrated;

    bool operator== (const Readings& other) const
    {
        return shortTerm == other.shortTerm && maxShortTerm == other.maxShortTerm && momentary == other.momentary
               && maxMomentary == other.maxMomentary && integrated == other.integrated;
    }
};

inline Readings readingsOf (const Ebu128LoudnessMeter& meter)
{
    return { meter.getShortTermLoudness(), meter.getMaximumShortTermLoudness(), meter.getMomentaryLoudness(),
             meter.getMaximumMomentaryLoudness(), meter.getIntegratedLoudness() };
}

inline void PrintTo (const Readings& r, std::ostream* os)
{
    *os << "{S " << r.shortTerm << ", max S " << r.maxShortTerm << ", M " << r.momentary << ", max M " << r.maxMomentary
        << ", I " << r.integrated << "}";
}

// Hands samples [start, start + length) of the signal to the meter as one block, without copying.
inline void measureRange (Ebu128LoudnessMeter& meter, const juce::AudioBuffer<float>& signal, int start, int length)
{
    std::array<float*, 8> channels {};
    const auto numChannels = juce::jmin (signal.getNumChannels(), static_cast<int> (channels.size()));

    for (int ch = 0; ch < numChannels; ++ch)
        channels[static_cast<size_t> (ch)] = const_cast<float*> (signal.getReadPointer (ch, start));

    const juce::AudioBuffer<float> block (channels.data(), numChannels, length);
    meter.processBlock (block);
}

// Feeds the whole signal in blocks of blockSize samples and calls afterBlock (samples fed so far)
// after each block.
template <typename Callback>
void measure (Ebu128LoudnessMeter& meter, const juce::AudioBuffer<float>& signal, int blockSize, Callback&& afterBlock)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);
        measureRange (meter, signal, start, length);
        afterBlock (start + length);
    }
}

inline void measure (Ebu128LoudnessMeter& meter, const juce::AudioBuffer<float>& signal, int blockSize = 4096)
{
    measure (meter, signal, blockSize, [] (int) {});
}

} // namespace LoudnessTestSignals

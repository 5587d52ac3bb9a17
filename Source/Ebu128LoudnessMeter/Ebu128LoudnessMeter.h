#pragma once

#include <JuceHeader.h>

#include "SecondOrderIIRFilter.h"

#include <array>
#include <cstdint>
#include <vector>

// Loudness after ITU-R BS.1770 / EBU R128: momentary (400 ms), short-term (3 s), their maxima since
// the last reset, and gated integrated loudness since the last reset, all in LUFS.
//
// Each block is K-weighted on a working copy, squared and summed into short bins kept in a ring that
// covers 3 seconds; every completed bin yields new momentary and short-term values, and every 100 ms
// one 400 ms gating block enters a fixed histogram of 0.1 LU steps for the integrated loudness, so
// memory and read-out cost do not grow with the length of the measurement.
//
// Only prepareToPlay allocates. processBlock and reset allocate nothing and take no locks; the meter
// is not safe for concurrent use, so its owner must keep a reset away from a running block.
class Ebu128LoudnessMeter
{
public:
    // Every reading before a value exists, after a reset, and the floor of the windowed readings.
    static constexpr float minimalReturnValue = -300.0f;
    // Gating blocks at or below this loudness (LUFS) take no part in the integrated loudness.
    static constexpr double absoluteThreshold = -70.0;

    Ebu128LoudnessMeter();
    ~Ebu128LoudnessMeter();

    // Sizes everything for the format and starts a new measurement. The request rate (readings per
    // second) is made a multiple of 10 that divides the sample rate; 100 gives 10 ms bins.
    void prepareToPlay (double sampleRate, int numberOfInputChannels, int estimatedSamplesPerBlock,
                        int expectedRequestRate);

    // Measures one block; the buffer is not modified. Blocks of any length are accepted.
    void processBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    // Starts a new measurement: clears the windows, the gating statistics, the readings and the
    // K-weighting history. The bin being filled completes after its remaining samples.
    void reset() noexcept;

    float getShortTermLoudness() const noexcept { return shortTermLoudness; }
    float getMaximumShortTermLoudness() const noexcept { return maxShortTermLoudness; }
    float getMomentaryLoudness() const noexcept { return momentaryLoudness; }
    float getMaximumMomentaryLoudness() const noexcept { return maxMomentaryLoudness; }
    float getIntegratedLoudness() const noexcept { return integratedLoudness; }

    // The rate the meter settled on and the resulting bin length in samples.
    int getRequestRate() const noexcept { return requestRate; }
    int getSamplesPerBin() const noexcept { return samplesPerBin; }

    // Nearest integer, halves away from zero.
    static int round (double x) noexcept;

private:
    void measureWorkingCopy (int numChannelsToMeasure, int numSamples) noexcept;
    void completeBin (int numChannelsToMeasure) noexcept;
    void addGatingBlock (int numChannelsToMeasure) noexcept;
    double weightedSum (const std::vector<double>& meanSquares, int numChannelsToMeasure) const noexcept;
    static float toReading (double weightedMeanSquare) noexcept;
    double& binSum (int channel, int bin) noexcept;

    // Histogram keys are round (10 x block loudness): from just above the absolute gate up to
    // +30 LUFS; louder blocks are counted in the top entry.
    static constexpr int lowestHistogramKey = -700;
    static constexpr int highestHistogramKey = 300;
    static constexpr size_t histogramSize = static_cast<size_t> (highestHistogramKey - lowestHistogramKey + 1);

    juce::AudioBuffer<float> measureBuffer { 2, 2048 };

    SecondOrderIIRFilter shelfStage { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                      0.73248077421585 };
    SecondOrderIIRFilter highPassStage { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    int numChannels = 0;
    int requestRate = 0;
    int binCount = 0;
    int samplesPerBin = 0;
    int samplesIn3s = 0;
    int numberOfBinsToCover400ms = 0;
    int samplesIn400ms = 0;
    int numberOfBinsToCover100ms = 0;
    int binsSinceGate = 1;

    std::vector<double> binSums; // numChannels rows of binCount sums of squares
    int currentBin = 0;
    int samplesInCurrentBin = 0;

    std::vector<double> mean3s;
    std::vector<double> mean400ms;
    std::vector<double> channelWeights;

    // Gating blocks above the absolute gate since the last reset: their number and power, and the
    // same per 0.1 LU step of block loudness.
    std::int64_t gatedBlockCount = 0;
    double gatedPowerSum = 0.0;
    double relativeGate = absoluteThreshold;
    std::array<std::int64_t, histogramSize> histogramCounts {};
    std::array<double, histogramSize> histogramPowers {};

    float integratedLoudness = minimalReturnValue;
    float shortTermLoudness = minimalReturnValue;
    float maxShortTermLoudness = minimalReturnValue;
    float momentaryLoudness = minimalReturnValue;
    float maxMomentaryLoudness = minimalReturnValue;

    JUCE_LEAK_DETECTOR (Ebu128LoudnessMeter)
};

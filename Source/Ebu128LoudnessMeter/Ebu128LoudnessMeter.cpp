#include "Ebu128LoudnessMeter.h"

#include <algorithm>
#include <cmath>

Ebu128LoudnessMeter::Ebu128LoudnessMeter() { prepareToPlay (44100.0, 2, 512, 20); }

Ebu128LoudnessMeter::~Ebu128LoudnessMeter() = default;

int Ebu128LoudnessMeter::round (double x) noexcept
{
    return x > 0.0 ? static_cast<int> (x + 0.5) : static_cast<int> (x - 0.5);
}

void Ebu128LoudnessMeter::prepareToPlay (double sampleRate, int numberOfInputChannels, int estimatedSamplesPerBlock,
                                         int expectedRequestRate)
{
    // The caller always knows its rate; a missing one must not leave the meter dividing by zero.
    jassert (sampleRate > 0.0 && std::isfinite (sampleRate));
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        sampleRate = 48000.0;

    numChannels = juce::jmax (0, numberOfInputChannels);

    measureBuffer.setSize (juce::jmax (1, numChannels), juce::jmax (1, estimatedSamplesPerBlock));
    measureBuffer.clear();
    shelfStage.prepareToPlay (sampleRate, numChannels);
    highPassStage.prepareToPlay (sampleRate, numChannels);

    // A multiple of 10 that divides the sample rate, so that 100 ms and 400 ms are whole numbers
    // of bins and every bin has the same length.
    const auto wholeRate = juce::jmax (1, static_cast<int> (sampleRate));
    auto rate = expectedRequestRate < 10 ? 10 : ((expectedRequestRate - 1) / 10 + 1) * 10;

    while (wholeRate % rate != 0)
    {
        rate += 10;

        if (rate > sampleRate / 2.0)
        {
            rate = 10;
            DBG ("Not possible to make expectedRequestRate a multiple of 10 and a divisor of the samplerate.");
            break;
        }
    }

    requestRate = rate;
    DBG ("expectedRequestRate = " << requestRate);

    binCount = 3 * requestRate;
    samplesPerBin = juce::jmax (1, static_cast<int> (sampleRate / requestRate));
    samplesIn3s = binCount * samplesPerBin;
    numberOfBinsToCover100ms = requestRate / 10;
    DBG ("numberOfBinsToCover100ms = " << numberOfBinsToCover100ms);
    numberOfBinsToCover400ms = 4 * requestRate / 10;
    DBG ("numberOfBinsToCover400ms = " << numberOfBinsToCover400ms);
    samplesIn400ms = samplesPerBin * numberOfBinsToCover400ms;

    currentBin = 0;
    samplesInCurrentBin = 0;
    binsSinceGate = 1;

    binSums.assign (static_cast<size_t> (numChannels) * static_cast<size_t> (binCount), 0.0);
    mean3s.assign (static_cast<size_t> (numChannels), 0.0);
    mean400ms.assign (static_cast<size_t> (numChannels), 0.0);

    // The surround channels of a 5-channel layout (L R C Ls Rs) weigh 1.41.
    channelWeights.assign (static_cast<size_t> (numChannels), 1.0);
    for (int ch = 3; ch < juce::jmin (5, numChannels); ++ch)
        channelWeights[static_cast<size_t> (ch)] = 1.41;

    reset();
}

void Ebu128LoudnessMeter::reset() noexcept
{
    std::fill (binSums.begin(), binSums.end(), 0.0);
    std::fill (mean3s.begin(), mean3s.end(), 0.0);
    std::fill (mean400ms.begin(), mean400ms.end(), 0.0);
    binsSinceGate = 1;

    // The K-weighting history goes too: a measurement that follows a reset starts from silence.
    shelfStage.reset();
    highPassStage.reset();

    gatedBlockCount = 0;
    gatedPowerSum = 0.0;
    relativeGate = absoluteThreshold;
    histogramCounts.fill (0);
    histogramPowers.fill (0.0);

    integratedLoudness = minimalReturnValue;
    shortTermLoudness = minimalReturnValue;
    maxShortTermLoudness = minimalReturnValue;
    momentaryLoudness = minimalReturnValue;
    maxMomentaryLoudness = minimalReturnValue;
}

void Ebu128LoudnessMeter::processBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    jassert (buffer.getNumChannels() == numChannels);

    const auto channels = juce::jmin (buffer.getNumChannels(), numChannels);
    const auto capacity = measureBuffer.getNumSamples();
    const auto total = buffer.getNumSamples();

    if (channels <= 0)
        return;

    // The working copy keeps the size it was prepared with; longer blocks are taken in pieces.
    for (int start = 0; start < total; start += capacity)
    {
        const auto length = juce::jmin (capacity, total - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* source = buffer.getReadPointer (ch, start);
            auto* copy = measureBuffer.getWritePointer (ch);

            // A sample that is not a finite number is measured as silence, so it can neither
            // poison the filter history nor enter the sums.
            for (int i = 0; i < length; ++i)
                copy[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
        }

        measureWorkingCopy (channels, length);
    }
}

void Ebu128LoudnessMeter::measureWorkingCopy (int numChannelsToMeasure, int numSamples) noexcept
{
    auto* const* channelData = measureBuffer.getArrayOfWritePointers();
    shelfStage.process (channelData, numChannelsToMeasure, numSamples);
    highPassStage.process (channelData, numChannelsToMeasure, numSamples);

    int position = 0;

    while (position < numSamples)
    {
        const auto count = juce::jmin (numSamples - position, samplesPerBin - samplesInCurrentBin);

        for (int ch = 0; ch < numChannelsToMeasure; ++ch)
        {
            const auto* weighted = measureBuffer.getReadPointer (ch, position);
            auto sum = binSum (ch, currentBin);

            // The filter stages write finite values only, so every square is finite too.
            for (int i = 0; i < count; ++i)
            {
                const auto y = static_cast<double> (weighted[i]);
                sum += y * y;
            }

            binSum (ch, currentBin) = sum;
        }

        samplesInCurrentBin += count;
        position += count;

        if (samplesInCurrentBin >= samplesPerBin)
            completeBin (numChannelsToMeasure);
    }
}

double& Ebu128LoudnessMeter::binSum (int channel, int bin) noexcept
{
    return binSums[static_cast<size_t> (channel) * static_cast<size_t> (binCount) + static_cast<size_t> (bin)];
}

double Ebu128LoudnessMeter::weightedSum (const std::vector<double>& meanSquares,
                                         int numChannelsToMeasure) const noexcept
{
    double power = 0.0;

    for (int ch = 0; ch < numChannelsToMeasure; ++ch)
        power += channelWeights[static_cast<size_t> (ch)] * meanSquares[static_cast<size_t> (ch)];

    return power;
}

float Ebu128LoudnessMeter::toReading (double weightedMeanSquare) noexcept
{
    if (! (weightedMeanSquare > 0.0))
        return minimalReturnValue;

    return juce::jmax (static_cast<float> (10.0 * std::log10 (weightedMeanSquare) - 0.691), minimalReturnValue);
}

void Ebu128LoudnessMeter::completeBin (int numChannelsToMeasure) noexcept
{
    // Both windows of every channel first, then the readings, so that a maximum is only ever taken
    // from a fully updated value.
    for (int ch = 0; ch < numChannelsToMeasure; ++ch)
    {
        // Oldest bin first: the sums depend on the bins' age, not on where the ring started.
        double sum3s = 0.0;
        for (int i = 0, bin = currentBin; i < binCount; ++i)
        {
            bin = bin == binCount - 1 ? 0 : bin + 1;
            sum3s += binSum (ch, bin);
        }

        double sum400ms = 0.0;
        for (int i = 0, bin = currentBin; i < numberOfBinsToCover400ms; ++i)
        {
            sum400ms += binSum (ch, bin);
            bin = bin == 0 ? binCount - 1 : bin - 1;
        }

        mean3s[static_cast<size_t> (ch)] = sum3s / samplesIn3s;
        mean400ms[static_cast<size_t> (ch)] = sum400ms / samplesIn400ms;
    }

    shortTermLoudness = toReading (weightedSum (mean3s, numChannelsToMeasure));
    maxShortTermLoudness = juce::jmax (maxShortTermLoudness, shortTermLoudness);

    momentaryLoudness = toReading (weightedSum (mean400ms, numChannelsToMeasure));
    maxMomentaryLoudness = juce::jmax (maxMomentaryLoudness, momentaryLoudness);

    if (binsSinceGate != numberOfBinsToCover100ms)
    {
        ++binsSinceGate;
    }
    else
    {
        binsSinceGate = 1;
        addGatingBlock (numChannelsToMeasure);
    }

    currentBin = (currentBin + 1) % binCount;
    for (int ch = 0; ch < numChannels; ++ch)
        binSum (ch, currentBin) = 0.0;

    samplesInCurrentBin = 0;
}

void Ebu128LoudnessMeter::addGatingBlock (int numChannelsToMeasure) noexcept
{
    const auto power = weightedSum (mean400ms, numChannelsToMeasure);

    if (! (power > 0.0))
        return;

    const auto blockLoudness = 10.0 * std::log10 (power) - 0.691;

    // The absolute gate: quieter blocks count neither towards the relative threshold nor towards
    // the integrated loudness.
    if (! (blockLoudness > absoluteThreshold))
        return;

    ++gatedBlockCount;
    gatedPowerSum += power;
    relativeGate = 10.0 * std::log10 (gatedPowerSum / static_cast<double> (gatedBlockCount)) - 10.691;

    const auto key = juce::jlimit (lowestHistogramKey, highestHistogramKey, round (10.0 * blockLoudness));
    const auto entry = static_cast<size_t> (key - lowestHistogramKey);
    ++histogramCounts[entry];
    histogramPowers[entry] += power;

    // The relative gate: only the steps above it count. Every step already lies above the absolute
    // gate, and the top step (which also holds anything louder) always counts.
    const auto startKey =
        juce::jlimit (lowestHistogramKey, highestHistogramKey, static_cast<int> (std::ceil (10.0 * relativeGate)));

    std::int64_t count = 0;
    double powerSum = 0.0;

    for (auto i = static_cast<size_t> (startKey - lowestHistogramKey); i < histogramSize; ++i)
    {
        count += histogramCounts[i];
        powerSum += histogramPowers[i];
    }

    if (count > 0)
        integratedLoudness = toReading (powerSum / static_cast<double> (count));
}

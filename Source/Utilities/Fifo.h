#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <memory>

namespace Utility
{

// Index keeper of a single-writer, single-reader ring. The writer never runs into the window of
// `readSize` samples that ends at the write position, which is the window the reader copies.
class AbstractWriter
{
public:
    void reset (int size, int newReadSize);

    void prepareToWrite (int count, int& start1, int& size1, int& start2, int& size2) const;
    void finishedWrite (int count);

    void setReadSize (int count);
    void prepareToRead (int& start1, int& size1, int& start2, int& size2) const;

    int getBufferSize() const noexcept { return bufferSize; }

private:
    int bufferSize = 0;
    std::atomic<int> readSize { 0 };
    std::atomic<int> writeIndex { 0 };

    JUCE_LEAK_DETECTOR (AbstractWriter)
};

// A fixed-size multichannel ring of float samples. The audio thread pushes whole blocks; a reader
// on another thread copies out the most recent N samples of one channel without consuming them.
class Fifo
{
public:
    Fifo() = default;

    void setBlankBufferType (bool blankIsOne) noexcept { blankValue = blankIsOne ? 1.0 : 0.0; }

    // Sizes the ring; allocates, so it is called only while no block runs and no reader reads.
    void reset (int channels, int size);

    void push (const juce::AudioBuffer<float>& block);
    // Pushes numSamples samples of every ring channel, starting at startSample of the source.
    void push (const juce::AudioBuffer<float>& source, int startSample, int numSamples);

    void pull (float* destination, int channel, int count);

    int getNumChannels() const noexcept { return numChannels; }
    int getSize() const noexcept { return writer.getBufferSize(); }

private:
    AbstractWriter writer;
    // The ring, one row of `size` samples per channel. A slow reader may copy samples while the
    // writer replaces older ones beside its window; each sample is therefore an atomic, so such a
    // read is well defined (it may mix samples of two neighbouring pushes, which a meter tolerates).
    std::unique_ptr<std::atomic<float>[]> buffer;
    int numChannels = 0;
    double blankValue = 0.0;
};

} // namespace Utility

/*
 * Holds a multichannel float ring that one thread fills block by block and another reads as a
 * window of the newest samples. AbstractWriter keeps only indices: push gets up to two spans from
 * prepareToWrite (the second after wrapping to zero), copies into them, then finishedWrite moves
 * the write index. pull records its window length, then prepareToRead places that window so it
 * ends at the write index.
 */
#include "Fifo.h"

namespace Utility
{

void AbstractWriter::reset (int size, int newReadSize)
{
    jassert (size > 0);
    jassert (newReadSize > 0 && newReadSize < size);

    bufferSize = size;
    readSize = newReadSize;
    writeIndex = 0;
}

void AbstractWriter::prepareToWrite (int count, int& start1, int& size1, int& start2, int& size2) const
{
    const auto w = writeIndex.load();
    const auto r = readSize.load();
    // At most bufferSize - readSize samples are written, so a push never reaches the reader's
    // window; the rest of the block is dropped.
    const auto n = juce::jmin (count, bufferSize - r);

    if (n <= 0)
    {
        start1 = size1 = start2 = size2 = 0;
        return;
    }

    start1 = w;
    size1 = juce::jmin (bufferSize - w, n);
    start2 = 0;
    // Example: bufferSize 8, readSize 3, write index 6, count 4 gives n 4, first span 6..7 and
    // second span 0..1.
    size2 = n - size1 > 0 ? juce::jmin (n - size1, bufferSize - r) : 0;
}

void AbstractWriter::finishedWrite (int count)
{
    jassert (count >= 0 && count < bufferSize);

    auto next = writeIndex.load() + count;

    // count is below bufferSize, so one subtraction wraps the index: 6 + 4 in a ring of 8 gives 2.
    if (next >= bufferSize)
        next -= bufferSize;

    writeIndex = next;
}

void AbstractWriter::setReadSize (int count)
{
    jassert (count > 0 && count < bufferSize);
    readSize = count;
}

void AbstractWriter::prepareToRead (int& start1, int& size1, int& start2, int& size2) const
{
    const auto r = readSize.load();
    const auto w = writeIndex.load();

    // Example: bufferSize 8, write index 2, readSize 3 gives s 7, so the spans are 7..7 then 0..1,
    // the three newest samples.
    auto s = w - r;

    if (s < 0)
        s += bufferSize;

    start1 = s;
    size1 = juce::jmin (bufferSize - s, r);
    start2 = 0;
    size2 = r - size1 > 0 ? r - size1 : 0;
}

void Fifo::reset (int channels, int size)
{
    // The read size must stay below the ring size, so a ring needs at least two samples.
    writer.reset (size, size - 1);

    numChannels = juce::jmax (0, channels);
    const auto total = static_cast<size_t> (numChannels) * static_cast<size_t> (juce::jmax (0, size));
    buffer.reset (new std::atomic<float>[total]);

    for (size_t i = 0; i < total; ++i)
        buffer[i].store (i < static_cast<size_t> (size) ? static_cast<float> (blankValue) : 0.0f,
                         std::memory_order_relaxed);
}

void Fifo::push (const juce::AudioBuffer<float>& block)
{
    push (block, 0, block.getNumSamples());
}

void Fifo::push (const juce::AudioBuffer<float>& source, int startSample, int numSamples)
{
    jassert (numSamples < writer.getBufferSize());
    jassert (source.getNumChannels() == numChannels);
    jassert (startSample >= 0 && startSample + numSamples <= source.getNumSamples());

    int start1, size1, start2, size2;
    writer.prepareToWrite (numSamples, start1, size1, start2, size2);

    const auto size = static_cast<size_t> (writer.getBufferSize());
    const auto channels = juce::jmin (numChannels, source.getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* from = source.getReadPointer (ch, startSample);
        auto* row = buffer.get() + static_cast<size_t> (ch) * size;

        for (int i = 0; i < size1; ++i)
            row[start1 + i].store (from[i], std::memory_order_relaxed);

        for (int i = 0; i < size2; ++i)
            row[start2 + i].store (from[size1 + i], std::memory_order_relaxed);
    }

    // Publishes the samples: the index store orders them before any read that sees the new index.
    writer.finishedWrite (size1 + size2);
}

void Fifo::pull (float* destination, int channel, int count)
{
    jassert (count > 0 && count < writer.getBufferSize());
    jassert (channel >= 0 && channel < numChannels);

    // The jasserts vanish in release builds, so a bad request returns here and copies nothing.
    if (count <= 0 || count >= writer.getBufferSize() || channel < 0 || channel >= numChannels)
        return;

    // The writer shares this window length, so a longer pull also lowers the most samples a later
    // push can write.
    writer.setReadSize (count);

    int start1, size1, start2, size2;
    writer.prepareToRead (start1, size1, start2, size2);

    const auto* row = buffer.get() + static_cast<size_t> (channel) * static_cast<size_t> (writer.getBufferSize());

    for (int i = 0; i < size1; ++i)
        destination[i] = row[start1 + i].load (std::memory_order_relaxed);

    for (int i = 0; i < size2; ++i)
        destination[size1 + i] = row[start2 + i].load (std::memory_order_relaxed);
}

} // namespace Utility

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
    const auto n = juce::jmin (count, bufferSize - r);

    if (n <= 0)
    {
        start1 = size1 = start2 = size2 = 0;
        return;
    }

    start1 = w;
    size1 = juce::jmin (bufferSize - w, n);
    start2 = 0;
    size2 = n - size1 > 0 ? juce::jmin (n - size1, bufferSize - r) : 0;
}

void AbstractWriter::finishedWrite (int count)
{
    jassert (count >= 0 && count < bufferSize);

    auto next = writeIndex.load() + count;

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
    writer.reset (size, size - 1);

    buffer.setSize (channels, size);
    buffer.clear();

    if (channels > 0)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), static_cast<float> (blankValue), size);
}

void Fifo::push (const juce::AudioBuffer<float>& block)
{
    push (block, 0, block.getNumSamples());
}

void Fifo::push (const juce::AudioBuffer<float>& source, int startSample, int numSamples)
{
    jassert (numSamples < writer.getBufferSize());
    jassert (source.getNumChannels() == buffer.getNumChannels());
    jassert (startSample >= 0 && startSample + numSamples <= source.getNumSamples());

    int start1, size1, start2, size2;
    writer.prepareToWrite (numSamples, start1, size1, start2, size2);

    const auto channels = juce::jmin (buffer.getNumChannels(), source.getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
    {
        if (size1 > 0)
            buffer.copyFrom (ch, start1, source, ch, startSample, size1);

        if (size2 > 0)
            buffer.copyFrom (ch, start2, source, ch, startSample + size1, size2);
    }

    writer.finishedWrite (size1 + size2);
}

void Fifo::pull (float* destination, int channel, int count)
{
    jassert (count > 0 && count < writer.getBufferSize());
    jassert (channel >= 0 && channel < buffer.getNumChannels());

    if (count <= 0 || count >= writer.getBufferSize() || channel < 0 || channel >= buffer.getNumChannels())
        return;

    writer.setReadSize (count);

    int start1, size1, start2, size2;
    writer.prepareToRead (start1, size1, start2, size2);

    const auto* ring = buffer.getReadPointer (channel);
    std::copy (ring + start1, ring + start1 + size1, destination);

    if (size2 > 0)
        std::copy (ring, ring + size2, destination + size1);
}

} // namespace Utility

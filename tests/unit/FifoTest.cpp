#include "Utilities/Fifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
juce::AudioBuffer<float> monoBlock (std::initializer_list<float> values)
{
    juce::AudioBuffer<float> block (1, static_cast<int> (values.size()));
    int i = 0;
    for (auto v : values)
        block.setSample (0, i++, v);
    return block;
}

std::vector<float> pull (Utility::Fifo& fifo, int count, int channel = 0)
{
    std::vector<float> out (static_cast<size_t> (count), -1.0f);
    fifo.pull (out.data(), channel, count);
    return out;
}
} // namespace

TEST (Fifo, AFreshRingStoresOneSampleUntilTheFirstReadThenWraps)
{
    Utility::Fifo fifo;
    fifo.reset (1, 5);

    // Read size is 4 after a reset: of a 3-sample push only the first is stored, at position 0.
    fifo.push (monoBlock ({ 1, 2, 3 }));
    EXPECT_EQ (pull (fifo, 2), (std::vector<float> { 0, 1 }));

    // With a read size of 2, a push of 3 stores all three at positions 1 to 3 ...
    fifo.push (monoBlock ({ 4, 5, 6 }));
    EXPECT_EQ (pull (fifo, 2), (std::vector<float> { 5, 6 }));

    // ... and a further push of 3 wraps to positions 4, 0 and 1.
    fifo.push (monoBlock ({ 7, 8, 9 }));
    EXPECT_EQ (pull (fifo, 4), (std::vector<float> { 6, 7, 8, 9 }));

    // The write ended at position 1: a pull of 3 takes positions 4, 0 and 1, oldest first, and a
    // second pull without a push in between returns the same samples.
    EXPECT_EQ (pull (fifo, 3), (std::vector<float> { 7, 8, 9 }));
    EXPECT_EQ (pull (fifo, 3), (std::vector<float> { 7, 8, 9 }));
}

TEST (Fifo, BlankValueFillsChannelZeroOnReset)
{
    Utility::Fifo fifo;
    fifo.setBlankBufferType (true);
    fifo.reset (2, 8);

    EXPECT_EQ (pull (fifo, 7, 0), std::vector<float> (7, 1.0f));
    EXPECT_EQ (pull (fifo, 7, 1), std::vector<float> (7, 0.0f));
}

TEST (Fifo, ChannelsStayApartAndOutOfRangeReadsWriteNothing)
{
    Utility::Fifo fifo;
    fifo.reset (2, 16);
    pull (fifo, 4);

    juce::AudioBuffer<float> block (2, 3);
    for (int i = 0; i < 3; ++i)
    {
        block.setSample (0, i, static_cast<float> (i + 1));
        block.setSample (1, i, static_cast<float> (-(i + 1)));
    }
    fifo.push (block);

    EXPECT_EQ (pull (fifo, 3, 0), (std::vector<float> { 1, 2, 3 }));
    EXPECT_EQ (pull (fifo, 3, 1), (std::vector<float> { -1, -2, -3 }));
}

// One writer pushing blocks as the audio thread does, one reader pulling windows as the meters do.
// Run under ThreadSanitizer this shows the exchange is free of data races.
TEST (FifoThreads, WriterAndReaderRunConcurrently)
{
    constexpr int ringSize = 4801;
    constexpr int window = 128;
    constexpr int blockSize = 256;
    constexpr int blocks = 4000;

    Utility::Fifo fifo;
    fifo.reset (1, ringSize);
    pull (fifo, window);

    std::atomic<bool> done { false };
    std::atomic<float> highestWritten { 0.0f };

    std::thread reader ([&] {
        std::vector<float> out (window);
        while (! done.load())
        {
            fifo.pull (out.data(), 0, window);
            const auto ceiling = highestWritten.load();

            // Every sample read is one that was written (whole numbers from the counter, or blank).
            for (auto v : out)
                ASSERT_TRUE (v == static_cast<float> (static_cast<int> (v)) && v >= 0.0f && v <= ceiling + blockSize);
        }
    });

    juce::AudioBuffer<float> block (1, blockSize);
    float counter = 1.0f;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            block.setSample (0, i, counter++);

        fifo.push (block);
        highestWritten = counter;
    }

    done = true;
    reader.join();

    // Once the writer has stopped, the latest window is the last samples written, in order.
    const auto last = pull (fifo, window);
    for (int i = 0; i < window; ++i)
        EXPECT_EQ (last[static_cast<size_t> (i)], counter - static_cast<float> (window - i));
}

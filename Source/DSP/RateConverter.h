#pragma once

#include <JuceHeader.h>

#include "CeilingLimiter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

struct soxr;

// Runs the signal model at its design rate inside a stream at another rate. The host's stereo
// programme is converted to 48 kHz, the model takes it in even steps (each host block is worth
// its own length at 48 kHz, give or take one sample), and the processed programme is converted
// back.
//
// Two things make the result independent of how the host cuts the stream into blocks:
// - the converters are only ever called with chunks of one fixed length, so they see the same
//   calls whatever the block sizes; the host's input waits in a small queue until a chunk is full;
// - the model's share of a block depends only on where the block ends in the stream, and the
//   host's output is read a fixed number of samples behind its input.
// The conversions deliver in bursts and hold samples back; the queue between them and the model,
// and the distance at which the output trails the input, are measured in prepare (by running the
// converters over a second of silence with the same chunks), so that the model's steps and the
// output never wait for a burst. What is left is a fixed delay, also measured in prepare.
class RateConverter
{
public:
    static constexpr double modelRate = 48000.0;
    // The host rates the plug-in runs at; 48 kHz itself needs no conversion.
    static constexpr double lowestRate = 22050.0;
    static constexpr double highestRate = 384000.0;

    RateConverter();
    ~RateConverter();

    static bool acceptsRate (double hostRate) noexcept;
    static bool convertsAt (double hostRate) noexcept;

    // Sets up, primes and measures the conversions for a host rate and the largest block the host
    // will send (message thread; allocates). Returns false, and leaves the converter inactive, at
    // 48 kHz and at rates outside the accepted range.
    bool prepare (double hostRate, int maximumHostBlock);
    void release();

    bool isActive() const noexcept { return active; }

    // The delay of the conversions with their queues, in host samples: how far a model without any
    // delay of its own would put its output behind its input. Measured in prepare.
    double getDelaySamples() const noexcept { return delaySamples; }

    // The most 48 kHz samples that one host block of the prepared maximum length hands the model.
    int getMaximumModelBlock() const noexcept { return maximumModelBlock; }

    // One host block of at most the prepared maximum length, on the audio thread: takeInput queues
    // the block's input and returns the model's share of the stream at 48 kHz, for the model to
    // process in place; giveOutput then converts what the model made of it back and writes the
    // block's output. Neither allocates, locks or waits.
    juce::dsp::AudioBlock<float> takeInput (const float* left, const float* right, int numSamples) noexcept;
    void giveOutput (float* left, float* right, int numSamples) noexcept;

    // The largest magnitude an output sample may have: the ceiling the model holds its own output
    // under. The conversion back can raise a peak between the model's samples into a sample at the
    // host's rate; a short look-ahead limiter after it keeps every sample under this ceiling.
    void setOutputCeiling (double ceiling) noexcept { ceilingLimiter.setCeiling (ceiling); }

    // How many samples have had to be made up with silence because a conversion had not delivered
    // them in time (the model's input) or at all (the output). Stays 0 once prepared.
    uint64_t getShortfalls() const noexcept { return shortfalls.load (std::memory_order_relaxed); }

private:
    // A queue of stereo samples in one stretch of memory, so that a converter can read or write it
    // in place; it moves its contents to the front when the space behind them runs short.
    struct StereoQueue
    {
        std::array<std::vector<float>, 2> samples;
        int begin = 0, end = 0;

        void allocate (int capacity);
        int size() const noexcept { return end - begin; }
        void clear() noexcept { begin = end = 0; }
        // Makes room for at least `count` samples behind the contents, and returns that room.
        int makeRoom (int count) noexcept;
        void append (const float* left, const float* right, int count) noexcept;
        void appendSilence (int count) noexcept;
        void drop (int count) noexcept;
        float* front (int channel) noexcept { return samples[static_cast<size_t> (channel)].data() + begin; }
        float* back (int channel) noexcept { return samples[static_cast<size_t> (channel)].data() + end; }
    };

    void destroyConverters() noexcept;
    int convert (soxr* converter, StereoQueue& from, int count, float* const* to, int capacity) noexcept;
    void feedHostChunks() noexcept;
    void feedModelChunks() noexcept;
    void copyRing (int64_t position, float* left, float* right, int count, bool intoRing) noexcept;
    int64_t modelStepsBy (int64_t hostSamples) const noexcept;
    std::vector<int64_t> deliveriesOverSilence (soxr* converter, int chunk, int64_t chunks, int& largestBurst);
    bool prime();
    double measureDelay();

    bool active = false;
    int64_t hostRate = 0;
    int maximumHostBlock = 0;
    int hostChunk = 0; // host samples per call of the converter to 48 kHz
    int modelChunk = 0; // 48 kHz samples per call of the converter back
    int maximumModelBlock = 0;
    int inputBurstRoom = 0; // room kept for one delivery of the converter to 48 kHz
    double delaySamples = 0.0;

    soxr* toModel = nullptr;
    soxr* fromModel = nullptr;

    StereoQueue hostInput; // host samples waiting for a chunk to fill
    StereoQueue modelInput; // converted samples waiting for the model
    StereoQueue modelOutput; // processed samples waiting for a chunk to fill
    std::array<std::vector<float>, 2> converted; // a converter's output before it is queued
    std::array<float*, 2> modelBlock {};
    CeilingLimiter ceilingLimiter;

    // The host's output: a ring addressed by the sample's position in the output stream.
    std::array<std::vector<float>, 2> output;
    int64_t outputMask = 0;
    int64_t outputTrail = 0; // output stream positions by which the conversions' output trails the input
    int64_t outputWritten = 0; // samples of the output stream that the conversion back delivered
    int64_t outputRead = 0; // samples of the output stream given to the host

    int64_t hostSamplesIn = 0; // samples of the input stream taken so far
    int64_t modelLag = 0; // 48 kHz samples that the model's steps trail the input by
    int64_t modelSteps = 0; // 48 kHz samples the model has been handed
    int pendingSteps = 0; // handed by takeInput, not yet taken back by giveOutput
    int64_t modelInputDebt = 0; // converted samples still to be dropped for ones made up earlier
    std::atomic<uint64_t> shortfalls { 0 }; // written on the audio thread, read anywhere

    JUCE_DECLARE_NON_COPYABLE (RateConverter)
};

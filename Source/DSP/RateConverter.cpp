#include "RateConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The model passes nothing above 19.2 kHz: its input low-pass stops from 19.18 kHz and its output
// low-pass from 19.79 kHz. Where the lower of the two Nyquist frequencies lies above this, each
// conversion need only keep 0 to 19.2 kHz flat, and may roll off across the Nyquist frequency:
// what folds over then lands above 19.2 kHz, where the model's input low-pass removes it on the
// way in, and where the model's output has nothing to fold on the way out. These filters are
// far shorter than ones that stop at the Nyquist frequency, and so is the delay.
constexpr double modelBandwidth = 19200.0;

// Below this Nyquist frequency the conversions keep their standard filters, which stop at it.
constexpr double lowestRelaxedNyquist = 20000.0;

// Samples per call of the converter back to the host rate; the host's chunks last about as long.
constexpr int modelChunkSamples = 32;
constexpr double hostChunkSeconds = 1.0 / 1500.0;
constexpr int smallestHostChunk = 16;

// How much silence the converters are run over in prepare to learn their bursts and hold-backs.
constexpr double primingSeconds = 1.0;

// Room for one converter call's output; far more than any burst of the converters as set up here.
constexpr int convertedCapacity = 1 << 16;

// How far the limiter after the conversion back looks ahead, and so how long its gain takes to
// dip before a peak and to come back after it.
constexpr double ceilingLookAheadSeconds = 0.001;

// Samples of input above which (60 dB above full scale) nothing is audio any more.
constexpr float largestInput = 1000.0f;

float sanitised (float sample) noexcept
{
    if (! std::isfinite (sample))
        return 0.0f;

    return juce::jlimit (-largestInput, largestInput, sample);
}

soxr* createConverter (double from, double to)
{
    const auto nyquist = std::min (from, to) / 2.0;

    // 20-bit precision (about 120 dB), linear phase.
    auto quality = soxr_quality_spec (SOXR_HQ, 0);

    if (nyquist >= lowestRelaxedNyquist)
    {
        quality.passband_end = modelBandwidth / nyquist;
        // Just inside the widest transition the library allows: symmetric about the Nyquist frequency.
        quality.stopband_begin = 2.0 - quality.passband_end - 0.001;
    }

    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);

    // One thread (the caller's), and small transforms: they hold back fewer samples.
    auto runtime = soxr_runtime_spec (1);
    runtime.log2_min_dft_size = 8;
    runtime.log2_large_dft_size = 8;

    soxr_error_t error = nullptr;
    auto* converter = soxr_create (from, to, 2, &error, &io, &quality, &runtime);

    if (error != nullptr && converter != nullptr)
    {
        soxr_delete (converter);
        converter = nullptr;
    }

    if (converter == nullptr)
    {
        DBG ("RateConverter: no converter from " << from << " Hz to " << to << " Hz: " << soxr_strerror (error));
    }

    return converter;
}

int64_t nextPowerOfTwo (int64_t value) noexcept
{
    int64_t result = 1;

    while (result < value)
        result <<= 1;

    return result;
}
} // namespace

//==============================================================================
void RateConverter::StereoQueue::allocate (int capacity)
{
    for (auto& channel : samples)
        channel.assign (static_cast<size_t> (capacity), 0.0f);

    clear();
}

int RateConverter::StereoQueue::makeRoom (int count) noexcept
{
    const auto capacity = static_cast<int> (samples[0].size());

    if (capacity - end < count && begin > 0)
    {
        for (auto& channel : samples)
            std::memmove (channel.data(), channel.data() + begin, static_cast<size_t> (size()) * sizeof (float));

        end -= begin;
        begin = 0;
    }

    return capacity - end;
}

void RateConverter::StereoQueue::append (const float* left, const float* right, int count) noexcept
{
    count = std::min (count, makeRoom (count));
    std::copy (left, left + count, back (0));
    std::copy (right, right + count, back (1));
    end += count;
}

void RateConverter::StereoQueue::appendSilence (int count) noexcept
{
    count = std::min (count, makeRoom (count));
    std::fill (back (0), back (0) + count, 0.0f);
    std::fill (back (1), back (1) + count, 0.0f);
    end += count;
}

void RateConverter::StereoQueue::drop (int count) noexcept
{
    begin += std::min (count, size());

    if (begin == end)
        clear();
}

//==============================================================================
RateConverter::RateConverter() = default;

RateConverter::~RateConverter() { destroyConverters(); }

bool RateConverter::acceptsRate (double hostRate) noexcept { return hostRate >= lowestRate && hostRate <= highestRate; }

bool RateConverter::convertsAt (double hostRate) noexcept { return acceptsRate (hostRate) && hostRate != modelRate; }

void RateConverter::destroyConverters() noexcept
{
    if (toModel != nullptr)
        soxr_delete (toModel);

    if (fromModel != nullptr)
        soxr_delete (fromModel);

    toModel = nullptr;
    fromModel = nullptr;
}

void RateConverter::release()
{
    active = false;
    destroyConverters();
}

bool RateConverter::prepare (double newHostRate, int newMaximumHostBlock)
{
    release();

    if (! convertsAt (newHostRate))
        return false;

    // A host rate is a whole number of hertz; taking it as one keeps every count exact.
    hostRate = std::llround (newHostRate);
    maximumHostBlock = std::max (1, newMaximumHostBlock);
    hostChunk =
        std::max (smallestHostChunk, static_cast<int> (std::ceil (static_cast<double> (hostRate) * hostChunkSeconds)));
    modelChunk = modelChunkSamples;
    maximumModelBlock = static_cast<int> (static_cast<int64_t> (maximumHostBlock) * 48000 / hostRate) + 2;

    toModel = createConverter (static_cast<double> (hostRate), modelRate);
    fromModel = createConverter (modelRate, static_cast<double> (hostRate));

    if (toModel == nullptr || fromModel == nullptr)
    {
        release();
        return false;
    }

    for (auto& channel : converted)
        channel.assign (static_cast<size_t> (convertedCapacity), 0.0f);

    if (! prime())
    {
        release();
        return false;
    }

    // No ceiling until the engine sets one, so that the measurement passes unlimited.
    ceilingLimiter.prepare (static_cast<int> (std::lround (static_cast<double> (hostRate) * ceilingLookAheadSeconds)));

    delaySamples = measureDelay();
    shortfalls = 0;
    active = true;
    return true;
}

int RateConverter::convert (soxr* converter, StereoQueue& from, int count, float* const* to, int capacity) noexcept
{
    const void* in[2] { from.front (0), from.front (1) };
    void* out[2] { to[0], to[1] };
    size_t used = 0, made = 0;

    soxr_process (converter, in, static_cast<size_t> (count), &used, out, static_cast<size_t> (std::max (0, capacity)),
                  &made);
    from.drop (count);
    return static_cast<int> (made);
}

int64_t RateConverter::modelStepsBy (int64_t hostSamples) const noexcept
{
    return std::max<int64_t> (0, hostSamples * 48000 / hostRate - modelLag);
}

// Runs a converter over chunks of silence; returns how many samples it has delivered after each
// chunk (from none, before the first), and the most that one chunk brought.
std::vector<int64_t> RateConverter::deliveriesOverSilence (soxr* converter, int chunk, int64_t chunks,
                                                           int& largestBurst)
{
    std::array<float*, 2> convertedOut { converted[0].data(), converted[1].data() };
    StereoQueue silence;
    silence.allocate (chunk);

    std::vector<int64_t> delivered (static_cast<size_t> (chunks) + 1, 0);
    largestBurst = 0;

    for (size_t k = 0; k < static_cast<size_t> (chunks); ++k)
    {
        silence.clear();
        silence.appendSilence (chunk);
        const auto made = convert (converter, silence, chunk, convertedOut.data(), convertedCapacity);
        delivered[k + 1] = delivered[k] + made;
        largestBurst = std::max (largestBurst, made);
    }

    return delivered;
}

// The converters learn nothing from the signal: how much they hold back and when they deliver
// depend only on the calls, which always take the same chunks. So a second of silence shows the
// pattern, and it primes them too: the library sizes its buffers on the first calls, and never
// again once they have seen the largest hold-back.
bool RateConverter::prime()
{
    const auto chunks = static_cast<int> (std::ceil (primingSeconds * static_cast<double> (hostRate) / hostChunk));

    // To 48 kHz: samples delivered after each chunk.
    int largestInputBurst = 0;
    const auto delivered = deliveriesOverSilence (toModel, hostChunk, chunks, largestInputBurst);

    // The model's steps trail the stream by enough that, wherever a host block ends, the samples
    // they ask for have been delivered. A block ending at n host samples has fed n / hostChunk
    // chunks; the worst case is the sample before a chunk is full.
    modelLag = 0;

    for (int k = 0; k < chunks; ++k)
    {
        const auto blockEnd = static_cast<int64_t> (k) * hostChunk + hostChunk - 1;
        modelLag = std::max (modelLag, blockEnd * 48000 / hostRate - delivered[static_cast<size_t> (k)]);
    }

    const auto primedSamples = static_cast<int64_t> (chunks) * hostChunk;
    modelLag = std::max (modelLag, primedSamples * 48000 / hostRate - delivered.back());
    const auto primedSteps = modelStepsBy (primedSamples);
    const auto modelChunksFed = primedSteps / modelChunk;

    // Back to the host rate: samples delivered after each chunk of model output.
    int largestOutputBurst = 0;
    const auto returned = deliveriesOverSilence (fromModel, modelChunk, modelChunksFed, largestOutputBurst);

    if (largestInputBurst >= convertedCapacity || largestOutputBurst >= convertedCapacity)
        return false;

    // The output trails the input by enough that every block's output has been delivered by the
    // end of the block: the output stream's sample i is the conversion's sample i - trail.
    int64_t trail = 0;
    int64_t largestBacklog = 0;

    for (int64_t n = 1; n <= primedSamples; ++n)
        trail = std::max (trail, n - returned[static_cast<size_t> (modelStepsBy (n) / modelChunk)]);

    for (int64_t n = 1; n <= primedSamples; ++n)
        largestBacklog =
            std::max (largestBacklog, trail + returned[static_cast<size_t> (modelStepsBy (n) / modelChunk)] - n);

    // Queues, sized for the worst the priming showed with room to spare; then the state the
    // priming left, as if the host had played this second of silence.
    const auto waiting = delivered.back() - primedSteps;
    hostInput.allocate (hostChunk + maximumHostBlock);
    // (The slack behind the queue's contents spares it moving them to the front for every chunk.)
    inputBurstRoom = 2 * largestInputBurst;
    modelInput.allocate (static_cast<int> (modelLag) + 16 * inputBurstRoom + maximumModelBlock + 256);
    modelOutput.allocate (modelChunk + maximumModelBlock + 1);
    modelInput.appendSilence (static_cast<int> (waiting));
    modelOutput.appendSilence (static_cast<int> (primedSteps - modelChunksFed * modelChunk));

    const auto ringSize = nextPowerOfTwo (2 * (largestBacklog + largestOutputBurst + maximumHostBlock + 64));

    for (auto& channel : output)
        channel.assign (static_cast<size_t> (ringSize), 0.0f);

    outputMask = ringSize - 1;
    outputTrail = trail;
    outputWritten = trail + returned.back();
    outputRead = primedSamples;
    hostSamplesIn = primedSamples;
    modelSteps = primedSteps;
    pendingSteps = 0;
    modelInputDebt = 0;
    return waiting >= 0;
}

// Runs unit impulses through the conversions (the model left out) and takes the centre of energy
// of each response: with linear-phase filters that is the delay. Impulses at a spread of
// positions average over the phases between the host's samples and the model's.
double RateConverter::measureDelay()
{
    const auto scale = static_cast<int> ((hostRate + 47999) / 48000);
    const auto expected = static_cast<double> (outputTrail);
    const auto reach = 2048 * scale;
    constexpr int impulses = 8;

    std::vector<int> positions;
    for (int i = 0; i < impulses; ++i)
        positions.push_back (reach + i * (2 * reach + 61 * i));

    const auto length = positions.back() + 2 * reach + static_cast<int> (expected) + 1;
    std::array<std::vector<float>, 2> signal;

    for (auto& channel : signal)
        channel.assign (static_cast<size_t> (length), 0.0f);

    for (const auto p : positions)
        signal[0][static_cast<size_t> (p)] = signal[1][static_cast<size_t> (p)] = 1.0f;

    for (int start = 0; start < length; start += maximumHostBlock)
    {
        const auto count = std::min (maximumHostBlock, length - start);
        takeInput (signal[0].data() + start, signal[1].data() + start, count);
        giveOutput (signal[0].data() + start, signal[1].data() + start, count);
    }

    double sum = 0.0;
    int measured = 0;

    for (const auto p : positions)
    {
        double energy = 0.0, moment = 0.0;
        const auto from = std::max (0, p + static_cast<int> (expected) - reach);
        const auto to = std::min (length, p + static_cast<int> (expected) + reach);

        for (int i = from; i < to; ++i)
            for (const auto& channel : signal)
            {
                const auto e =
                    static_cast<double> (channel[static_cast<size_t> (i)]) * channel[static_cast<size_t> (i)];
                energy += e;
                moment += e * i;
            }

        if (energy > 0.0)
        {
            sum += moment / energy - p;
            ++measured;
        }
    }

    return measured > 0 ? sum / measured : expected;
}

//==============================================================================
void RateConverter::feedHostChunks() noexcept
{
    while (hostInput.size() >= hostChunk)
    {
        const auto room = modelInput.makeRoom (inputBurstRoom);
        std::array<float*, 2> to { modelInput.back (0), modelInput.back (1) };
        auto made = convert (toModel, hostInput, hostChunk, to.data(), room);

        // Samples made up with silence earlier were the model's in place of these.
        if (modelInputDebt > 0 && made > 0)
        {
            const auto dropped = static_cast<int> (std::min<int64_t> (modelInputDebt, made));
            modelInputDebt -= dropped;
            made -= dropped;

            for (auto* channel : to)
                std::memmove (channel, channel + dropped, static_cast<size_t> (made) * sizeof (float));
        }

        modelInput.end += made;
    }
}

void RateConverter::feedModelChunks() noexcept
{
    std::array<float*, 2> to { converted[0].data(), converted[1].data() };
    const auto ringSize = outputMask + 1;

    while (modelOutput.size() >= modelChunk)
    {
        const auto made = convert (fromModel, modelOutput, modelChunk, to.data(), convertedCapacity);
        ceilingLimiter.process (to[0], to[1], made);

        // Samples already due (after a shortfall) or too far ahead have no place any more.
        const auto first = std::clamp<int64_t> (outputRead - outputWritten, 0, made);
        const auto last = std::clamp<int64_t> (outputRead + ringSize - outputWritten, first, made);

        if (last > first)
            copyRing (outputWritten + first, to[0] + first, to[1] + first, static_cast<int> (last - first), true);

        outputWritten += made;
    }
}

// Copies samples into the output ring from `position` of the output stream on, or out of it, in at
// most two stretches.
void RateConverter::copyRing (int64_t position, float* left, float* right, int count, bool intoRing) noexcept
{
    const auto start = static_cast<size_t> (position & outputMask);
    const auto first = std::min (static_cast<size_t> (count), output[0].size() - start);
    const auto second = static_cast<size_t> (count) - first;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto* samples = ch == 0 ? left : right;
        auto* ring = output[ch].data();

        if (intoRing)
        {
            std::copy (samples, samples + first, ring + start);
            std::copy (samples + first, samples + first + second, ring);
        }
        else
        {
            std::copy (ring + start, ring + start + first, samples);
            std::copy (ring, ring + second, samples + first);
        }
    }
}

juce::dsp::AudioBlock<float> RateConverter::takeInput (const float* left, const float* right, int numSamples) noexcept
{
    numSamples = std::clamp (numSamples, 0, maximumHostBlock);
    hostInput.makeRoom (numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        hostInput.back (0)[i] = sanitised (left[i]);
        hostInput.back (1)[i] = sanitised (right[i]);
    }

    hostInput.end += numSamples;
    feedHostChunks();

    hostSamplesIn += numSamples;
    const auto target = modelStepsBy (hostSamplesIn);
    auto steps = static_cast<int> (target - modelSteps);
    modelSteps = target;

    if (const auto missing = steps - modelInput.size(); missing > 0)
    {
        modelInput.appendSilence (missing);
        modelInputDebt += missing;
        shortfalls.fetch_add (static_cast<uint64_t> (missing), std::memory_order_relaxed);
    }

    pendingSteps = steps = std::min (steps, modelInput.size());
    modelBlock = { modelInput.front (0), modelInput.front (1) };
    return { modelBlock.data(), 2, static_cast<size_t> (steps) };
}

void RateConverter::giveOutput (float* left, float* right, int numSamples) noexcept
{
    numSamples = std::clamp (numSamples, 0, maximumHostBlock);

    modelOutput.append (modelInput.front (0), modelInput.front (1), pendingSteps);
    modelInput.drop (pendingSteps);
    pendingSteps = 0;
    feedModelChunks();

    const auto available = static_cast<int> (std::clamp<int64_t> (outputWritten - outputRead, 0, numSamples));

    copyRing (outputRead, left, right, available, false);

    // Nothing to give (never, once prepared): silence, and the stream keeps its place.
    std::fill (left + available, left + numSamples, 0.0f);
    std::fill (right + available, right + numSamples, 0.0f);
    if (available < numSamples)
        shortfalls.fetch_add (static_cast<uint64_t> (numSamples - available), std::memory_order_relaxed);

    outputRead += numSamples;
}

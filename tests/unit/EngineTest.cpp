/*
 * Tests the engine directly on juce::dsp blocks, without the plugin wrapper. The tests cover
 * readings before prepare and at out-of-range indices, setter limits and NaN rejection with
 * hand-off to the model on the next block, independence between instances, meter conversions, the
 * loudness-reset timer, channel-count handling, block lengths, and recovery from non-finite
 * samples. The helpers build a deterministic stereo programme from a running sample index, so
 * split blocks continue seamlessly, and they compare buffers bit for bit.
 */
#include "DSP/TolvarineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Builds a ProcessSpec in the order sample rate, maximum block size, channel count.
juce::dsp::ProcessSpec stereoSpec (juce::uint32 maximumBlockSize = blockSize)
{
    return { sampleRate, maximumBlockSize, 2 };
}

// Fills a buffer with a stereo programme: two tones, different per channel, continuing from start.
void fillProgramme (juce::AudioBuffer<float>& buffer, int start)
{
    // Computing n as start + i keeps each sine's phase continuous across calls. Channel 0 carries
    // 220 Hz at 0.3, channel 1 carries 1370 Hz at 0.2, and any further channel c holds the
    // constant 0.1 × c, so channel 2 holds 0.2.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto n = static_cast<double> (start + i);
        buffer.setSample (
            0, i, static_cast<float> (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / sampleRate)));
        if (buffer.getNumChannels() > 1)
            buffer.setSample (
                1, i,
                static_cast<float> (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1370.0 * n / sampleRate)));
        for (int c = 2; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, 0.1f * static_cast<float> (c));
    }
}

// The AudioBlock refers to the buffer's own memory, so the engine processes in place.
void process (TolvarineProcessor& engine, juce::AudioBuffer<float>& buffer)
{
    engine.processBlock (juce::dsp::AudioBlock<float> (buffer));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Buffers of a different shape count as unequal. Samples are compared with exact float equality,
// with no tolerance.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}

// For example, gainOf(-6) is about 0.501 and gainOf(35) is about 56.2.
float gainOf (float decibels) { return juce::Decibels::decibelsToGain (decibels); }
} // namespace

//==============================================================================
TEST (Engine, ReadingsBeforePrepareAndOutOfRange)
{
    TolvarineProcessor engine;
    EXPECT_FALSE (engine.isPrepared());

    // Valid reading indices are 0 to 5 and valid gate indices 0 to 4. The range tested includes
    // one index past each end and -1, and all of them must read 0.
    for (int index = -1; index <= 6; ++index)
        EXPECT_EQ (engine.getBandGRLevel (index), 0.0f) << index;
    for (int index = -1; index <= 5; ++index)
        EXPECT_EQ (engine.getGateStatus (index), 0) << index;

    // -61 is the loudness every getter reports while nothing has been measured.
    EXPECT_EQ (engine.getMomentaryLoudness(), -61.0f);
    EXPECT_EQ (engine.getShortTermLoudness(), -61.0f);
    EXPECT_EQ (engine.getIntegratedLoudness(), -61.0f);
    EXPECT_EQ (engine.getMaxMomentaryLoudness(), -61.0f);
    EXPECT_EQ (engine.getMaxShortTermLoudness(), -61.0f);

    // Before prepare a block passes untouched.
    juce::AudioBuffer<float> buffer (2, blockSize), original (2, blockSize);
    fillProgramme (buffer, 0);
    original.makeCopyOf (buffer);
    process (engine, buffer);
    EXPECT_TRUE (sameSamples (buffer, original));

    engine.prepare (stereoSpec());
    EXPECT_TRUE (engine.isPrepared());
    EXPECT_EQ (engine.getBandGRLevel (-1), 0.0f);
    EXPECT_EQ (engine.getBandGRLevel (6), 0.0f);
    EXPECT_EQ (engine.getGateStatus (5), 0);

    // The first processed block after prepare. The readings taken right after it are thrown away,
    // because the limiter's and the leveller's gains have not settled yet.
    process (engine, buffer);

    // Right after construction two gains start far above 0 dB: the limiter's, while its divisor
    // history fills (about 2 ms), and the leveller's, while its slow divisor rises from 0 (about a
    // second). The first reading after prepare sees only the first block's first sample. Once
    // they have settled every reading lies within the meter range.
    for (int index = 0; index < 6; ++index)
        engine.getBandGRLevel (index);

    // 96000 / 512 gives 187 blocks, just under 2 s. Starting at (b + 1) × blockSize continues the
    // programme after the first block.
    for (int b = 0; b < static_cast<int> (2.0 * sampleRate) / blockSize; ++b)
    {
        fillProgramme (buffer, (b + 1) * blockSize);
        process (engine, buffer);
    }

    for (int index = 0; index < 6; ++index)
    {
        const auto reading = engine.getBandGRLevel (index);
        // -36 is the floor that readingFromMeterGain applies, and 0 dB means no reduction.
        EXPECT_GE (reading, -36.0f);
        EXPECT_LE (reading, 0.0f);
    }
}

// The setters limit every value to the range the processor sends and store it exactly; a value
// that is not a number leaves the setting as it was. The next block hands the values to the model.
TEST (Engine, SettersClampAndConvert)
{
    TolvarineProcessor engine;
    engine.prepare (stereoSpec());

    struct Case
    {
        TolvarineProcessor::Setting setting;
        std::function<void (float)> set;
        float value;
        double expected;
        // A pointer to the ModelTunables member that this setting ends up in, read back after the
        // next block.
        double ModelTunables::*tunable;
    };

    // Worked limits: drive 1000 is clamped to +35 dB and 0.5 to 1.0 (0 dB). A freeze gate of 0
    // becomes -60 dB, highs of 0.1 (-20 dB) become -6 dB, a LUFS target of 1.0 becomes -8 dB, and
    // a LUFS drive of 0 becomes -5 dB. Output gain 2 and infinity both become 1.0, so infinity is
    // clamped, not ignored like NaN.
    const Case cases[] {
        { TolvarineProcessor::drive, [&] (float v) { engine.setDrive (v); }, gainOf (17.5f), gainOf (17.5f),
          &ModelTunables::drive },
        { TolvarineProcessor::drive, [&] (float v) { engine.setDrive (v); }, 1000.0f, gainOf (35.0f),
          &ModelTunables::drive },
        { TolvarineProcessor::drive, [&] (float v) { engine.setDrive (v); }, 0.5f, 1.0, &ModelTunables::drive },
        { TolvarineProcessor::freezeGate, [&] (float v) { engine.setFreezeGate (v); }, 0.0f, gainOf (-60.0f),
          &ModelTunables::freezeGate },
        { TolvarineProcessor::density, [&] (float v) { engine.setDensity (v); }, 0.37f, 0.37f,
          &ModelTunables::density },
        { TolvarineProcessor::density, [&] (float v) { engine.setDensity (v); }, 1.5f, 1.0, &ModelTunables::density },
        { TolvarineProcessor::detail, [&] (float v) { engine.setDetail (v); }, -0.2f, 0.0, &ModelTunables::detail },
        { TolvarineProcessor::lows, [&] (float v) { engine.setLows (v); }, gainOf (6.0f), gainOf (6.0f),
          &ModelTunables::lows },
        { TolvarineProcessor::highs, [&] (float v) { engine.setHighs (v); }, 0.1f, gainOf (-6.0f),
          &ModelTunables::highs },
        { TolvarineProcessor::tolvarineBass, [&] (float v) { engine.setTolvarineBass (v); }, 1.0f, 1.0,
          &ModelTunables::tolvarineBass },
        { TolvarineProcessor::gateToZero, [&] (float v) { engine.setGateToZero (v); }, 0.0f, 0.0,
          &ModelTunables::gateToZero },
        { TolvarineProcessor::lufsTarget, [&] (float v) { engine.setLUFSTarget (v); }, gainOf (-23.0f), gainOf (-23.0f),
          &ModelTunables::lufsTarget },
        { TolvarineProcessor::lufsTarget, [&] (float v) { engine.setLUFSTarget (v); }, 1.0f, gainOf (-8.0f),
          &ModelTunables::lufsTarget },
        { TolvarineProcessor::lufsDrive, [&] (float v) { engine.setLUFSDrive (v); }, 0.0f, gainOf (-5.0f),
          &ModelTunables::lufsDrive },
        { TolvarineProcessor::dualMonoMode, [&] (float v) { engine.setDualMonoMode (v); }, 1.0f, 1.0,
          &ModelTunables::dualMonoMode },
        { TolvarineProcessor::musicMode, [&] (float v) { engine.setMusicMode (v); }, 5.0f, 1.0,
          &ModelTunables::musicMode },
        { TolvarineProcessor::truePeak, [&] (float v) { engine.setTruePeak (v); }, gainOf (-3.0f), gainOf (-3.0f),
          &ModelTunables::truePeak },
        { TolvarineProcessor::outputGain, [&] (float v) { engine.setOutputGain (v); }, 2.0f, 1.0,
          &ModelTunables::outputGain },
        { TolvarineProcessor::outputGain, [&] (float v) { engine.setOutputGain (v); },
          std::numeric_limits<float>::infinity(), 1.0, &ModelTunables::outputGain },
    };

    juce::AudioBuffer<float> buffer (2, 64);

    for (const auto& c : cases)
    {
        c.set (c.value);
        EXPECT_EQ (engine.getSetting (c.setting), c.expected) << c.setting << " <- " << c.value;

        // Not a number: ignored.
        const auto writes = engine.getSettingWrites (c.setting);
        c.set (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (engine.getSetting (c.setting), c.expected);
        // A NaN must not even count as a write.
        EXPECT_EQ (engine.getSettingWrites (c.setting), writes);

        fillProgramme (buffer, 0);
        // The cases share one engine and each ends with a block, so the model sees every case's
        // value in turn.
        process (engine, buffer);
        EXPECT_EQ (engine.getModel().getParameters().*c.tunable, c.expected) << c.setting;
    }

    // The codec choice is limited to 0 .. 3, the mono switch becomes 0 or 1.
    const std::pair<int, double> codecs[] { { 2, 2.0 }, { 7, 3.0 }, { -4, 0.0 } };
    for (const auto& [choice, expected] : codecs)
    {
        engine.setCodec (choice);
        process (engine, buffer);
        EXPECT_EQ (engine.getModel().getParameters().codec, expected) << choice;
    }

    engine.setMonoBass (false);
    process (engine, buffer);
    EXPECT_EQ (engine.getModel().getParameters().monoBass, 0.0);
    engine.setMonoBass (true);
    process (engine, buffer);
    EXPECT_EQ (engine.getModel().getParameters().monoBass, 1.0);
}

TEST (Engine, TwoEnginesKeepTheirOwnSettings)
{
    // Different drives on two engines: a setting shared between instances would make one of these
    // reads fail.
    TolvarineProcessor a, b;
    a.prepare (stereoSpec());
    b.prepare (stereoSpec());
    a.setDrive (gainOf (5.0f));
    b.setDrive (gainOf (30.0f));

    juce::AudioBuffer<float> buffer (2, 64);
    fillProgramme (buffer, 0);
    process (a, buffer);
    fillProgramme (buffer, 0);
    process (b, buffer);

    // The float gain widens to double exactly, so EXPECT_EQ holds.
    EXPECT_EQ (a.getModel().getParameters().drive, static_cast<double> (gainOf (5.0f)));
    EXPECT_EQ (b.getModel().getParameters().drive, static_cast<double> (gainOf (30.0f)));
}

TEST (Engine, GainMeterConversions)
{
    // Model gains in dB to the linear values the FIFOs carry: floor at -100 dB.
    EXPECT_EQ (TolvarineProcessor::meterGainFromDecibels (0.0), 1.0f);
    EXPECT_FLOAT_EQ (TolvarineProcessor::meterGainFromDecibels (-20.0), 0.1f);
    // At -100 dB and below the meter gain is 0. NaN and negative infinity also map to 0.
    EXPECT_EQ (TolvarineProcessor::meterGainFromDecibels (-100.0), 0.0f);
    EXPECT_EQ (TolvarineProcessor::meterGainFromDecibels (-150.0), 0.0f);
    EXPECT_EQ (TolvarineProcessor::meterGainFromDecibels (std::numeric_limits<double>::quiet_NaN()), 0.0f);
    EXPECT_EQ (TolvarineProcessor::meterGainFromDecibels (-std::numeric_limits<double>::infinity()), 0.0f);

    // Readings: dB with a floor of -36.
    EXPECT_EQ (TolvarineProcessor::readingFromMeterGain (1.0f), 0.0f);
    // 0.1 converts to -20 dB. A zero gain and -50 dB both read as the -36 floor.
    EXPECT_NEAR (TolvarineProcessor::readingFromMeterGain (0.1f), -20.0f, 1.0e-5f);
    EXPECT_EQ (TolvarineProcessor::readingFromMeterGain (0.0f), -36.0f);
    EXPECT_EQ (TolvarineProcessor::readingFromMeterGain (TolvarineProcessor::meterGainFromDecibels (-50.0)), -36.0f);
    EXPECT_EQ (TolvarineProcessor::readingFromMeterGain (TolvarineProcessor::meterGainFromDecibels (-100.0)), -36.0f);
}

// The loudness measurement restarts on the thirteenth tick counted from the last reset, whether
// that reset came from the timer or from the editor.
TEST (Engine, TimerResetsTheLoudnessMeterOnTheThirteenthTick)
{
    TolvarineProcessor engine;
    // With a 60 s period, thirteen ticks make 780 s. timerCallback is called directly, so the test
    // does not wait.
    EXPECT_EQ (TolvarineProcessor::timerPeriodMs, 60000);

    for (int tick = 1; tick <= 12; ++tick)
    {
        engine.timerCallback();
        ASSERT_EQ (engine.getLoudnessResetRequests(), 0u) << tick;
    }

    engine.timerCallback();
    EXPECT_EQ (engine.getLoudnessResetRequests(), 1u);

    // An editor reset after five ticks restarts the count.
    for (int tick = 0; tick < 5; ++tick)
        engine.timerCallback();
    // The editor's reset counts as a request and restarts the tick count. Twelve more ticks then
    // add nothing, and the thirteenth adds the third request.
    engine.resetLoudnessMeters();
    EXPECT_EQ (engine.getLoudnessResetRequests(), 2u);

    for (int tick = 1; tick <= 12; ++tick)
        engine.timerCallback();
    EXPECT_EQ (engine.getLoudnessResetRequests(), 2u);
    engine.timerCallback();
    EXPECT_EQ (engine.getLoudnessResetRequests(), 3u);
}

TEST (Engine, OnlyStereoBlocksAreProcessed)
{
    TolvarineProcessor engine;
    // Prepared for one channel.
    engine.prepare ({ sampleRate, blockSize, 1 });

    // Mono and three-channel blocks both come out bit-identical to the input.
    for (const auto channels : { 1, 3 })
    {
        juce::AudioBuffer<float> buffer (channels, blockSize), original (channels, blockSize);
        fillProgramme (buffer, 0);
        original.makeCopyOf (buffer);
        process (engine, buffer);
        EXPECT_TRUE (sameSamples (buffer, original)) << channels;
    }

    // Since no stereo block was processed, gate flags 0 to 4 stay 0.
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ (engine.getGateStatus (index), 0);

    // A stereo block after a mono prepare is processed without touching memory it does not own.
    juce::AudioBuffer<float> stereo (2, blockSize);
    // The stereo block is larger than what the mono prepare set up. The test only requires finite
    // output.
    fillProgramme (stereo, 0);
    process (engine, stereo);
    EXPECT_TRUE (allFinite (stereo));
}

// Blocks shorter and longer than the prepared maximum are processed whole.
TEST (Engine, BlocksOfAnyLength)
{
    // Both engines are prepared for at most 256 samples. One gets a 1000-sample block, beyond that
    // limit, followed by 64 samples; the other gets 133 pieces of 8.
    TolvarineProcessor engine, reference;
    engine.prepare (stereoSpec (256));
    reference.prepare (stereoSpec (256));

    // The same programme once as 1000 + 64 samples, once in blocks of 8.
    juce::AudioBuffer<float> whole (2, 1064);
    fillProgramme (whole, 0);
    // These buffers refer into `whole`'s memory at the offsets given, so processing them writes
    // back into `whole`.
    juce::AudioBuffer<float> first (whole.getArrayOfWritePointers(), 2, 0, 1000);
    juce::AudioBuffer<float> second (whole.getArrayOfWritePointers(), 2, 1000, 64);
    process (engine, first);
    process (engine, second);

    juce::AudioBuffer<float> pieces (2, 1064);
    fillProgramme (pieces, 0);
    for (int start = 0; start < 1064; start += 8)
    {
        juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 2, start, 8);
        process (reference, piece);
    }

    EXPECT_TRUE (sameSamples (whole, pieces));
    EXPECT_TRUE (allFinite (whole));
}

// Samples that are not numbers must not silence the engine for good: they enter the model as 0,
// and should the model still produce a non-finite sample it starts afresh.
TEST (Engine, NonFiniteInputThenProgrammeGivesFiniteRecoveringOutput)
{
    TolvarineProcessor engine;
    engine.prepare (stereoSpec());

    juce::AudioBuffer<float> buffer (2, blockSize);
    fillProgramme (buffer, 0);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto huge = std::numeric_limits<float>::max();

    // Every seventh sample position gets damage. For i = 0: channel 0 sample 0 is NaN, channel 1
    // sample 3 is +inf, and channel 0 sample 5 is +max. The third write alternates its channel
    // with i's parity.
    for (int i = 0; i < blockSize; i += 7)
    {
        buffer.setSample (0, i, nan);
        buffer.setSample (1, (i + 3) % blockSize, i % 2 == 0 ? inf : -inf);
        buffer.setSample (i % 2, (i + 5) % blockSize, i % 3 == 0 ? huge : -huge);
    }

    process (engine, buffer);
    EXPECT_TRUE (allFinite (buffer));

    // Three seconds of programme: every sample finite, and the last half second carries signal.
    const auto blocks = static_cast<int> (3.0 * sampleRate) / blockSize;
    // There are 144000 / 512 = 281 blocks. The last half second is the final 46 blocks, from b =
    // 235 on.
    double energy = 0.0, inputEnergy = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        fillProgramme (buffer, b * blockSize);
        const auto lastHalfSecond = b >= blocks - static_cast<int> (0.5 * sampleRate) / blockSize;

        if (lastHalfSecond)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    inputEnergy += juce::square (static_cast<double> (buffer.getSample (c, i)));

        process (engine, buffer);
        ASSERT_TRUE (allFinite (buffer)) << "block " << b;

        if (lastHalfSecond)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    energy += juce::square (static_cast<double> (buffer.getSample (c, i)));
    }

    // The output energy must be no more than 60 dB below the input's, proving the engine did not
    // stay silent.
    EXPECT_GT (energy, 1.0e-6 * inputEnergy);
}

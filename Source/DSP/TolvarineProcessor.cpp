#include "TolvarineProcessor.h"

#include <cmath>

namespace
{
// The linear gain of a setting in dB, computed as the processor computes the values it sends, so
// that a value at the end of a range is kept exactly.
double gainOf (float decibels) noexcept
{
    return static_cast<double> (juce::Decibels::decibelsToGain (decibels));
}

// Where each setting lands in the model's tunable record, in routing order.
constexpr double ModelTunables::*tunableOf[TolvarineProcessor::numSettings] {
    &ModelTunables::drive,      &ModelTunables::freezeGate, &ModelTunables::density,       &ModelTunables::detail,
    &ModelTunables::lows,       &ModelTunables::highs,      &ModelTunables::tolvarineBass, &ModelTunables::gateToZero,
    &ModelTunables::lufsTarget, &ModelTunables::lufsDrive,  &ModelTunables::dualMonoMode,  &ModelTunables::musicMode,
    &ModelTunables::truePeak,   &ModelTunables::outputGain, &ModelTunables::codec,         &ModelTunables::monoBass,
};
} // namespace

TolvarineProcessor::TolvarineProcessor()
{
    for (auto& gate : gateStatus)
        gate = 0;

    model.initialize();
    startTimer (timerPeriodMs);
}

TolvarineProcessor::~TolvarineProcessor()
{
    model.terminate();
    stopTimer();
}

void TolvarineProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    const juce::ScopedLock readers (readerLock);

    processSpec = spec;
    model.initialize();

    maximumHostBlock = static_cast<int> (juce::jmax<juce::uint32> (1, spec.maximumBlockSize));

    // Everything after the model (gain meters, loudness meter) works at the model's rate.
    const auto converting = rateConverter.prepare (spec.sampleRate, maximumHostBlock);
    runsAtRate = converting || spec.sampleRate == RateConverter::modelRate;
    const auto modelRate = converting ? RateConverter::modelRate : spec.sampleRate;
    const auto maxBlock = converting ? rateConverter.getMaximumModelBlock() : maximumHostBlock;

    if (converting)
        latencySamples = juce::roundToInt (rateConverter.getDelaySamples()
                                           + modelDelaySamples * spec.sampleRate / RateConverter::modelRate);
    else
        latencySamples = runsAtRate ? juce::roundToInt (modelDelaySamples) : 0;

    if (! runsAtRate)
    {
        DBG ("TolvarineProcessor: the model does not run at " << spec.sampleRate << " Hz; audio passes untouched");
    }

    const auto ringSize = juce::jmax (pullSize + 1, static_cast<int> (modelRate) + 1);

    gainFifos.clear();
    pullBuffers.clear();
    pushBuffers.clear();

    for (int meter = 0; meter < numMeters; ++meter)
    {
        auto* fifo = gainFifos.add (new Utility::Fifo());
        fifo->setBlankBufferType (true);
        fifo->reset (1, ringSize);

        auto* pull = pullBuffers.add (new juce::AudioBuffer<float> (1, ringSize));
        juce::FloatVectorOperations::fill (pull->getWritePointer (0), 1.0f, ringSize);

        auto* push = pushBuffers.add (new juce::AudioBuffer<float> (1, maxBlock));
        juce::FloatVectorOperations::fill (push->getWritePointer (0), 1.0f, maxBlock);
    }

    for (auto& gate : gateStatus)
        gate = 0;

    meterBuffer.setSize (static_cast<int> (juce::jmax<juce::uint32> (1, spec.numChannels)), maxBlock);
    meterBuffer.clear();

    loudnessMeter.prepareToPlay (modelRate, static_cast<int> (spec.numChannels), maxBlock, loudnessReadingsPerSecond);

    prepared = true;
}

bool TolvarineProcessor::processBlock (juce::dsp::AudioBlock<float> block)
{
    if (! prepared.get() || ! runsAtRate || block.getNumChannels() != 2)
        return false;

    applyPendingSettings();

    // A reset asked for on another thread is carried out here, before this block is measured.
    if (loudnessResetRequested.exchange (false))
        loudnessMeter.reset();

    if (rateConverter.isActive())
    {
        const auto& tunables = model.getParameters();
        rateConverter.setOutputCeiling (tunables.outputLimiter.ceilingTrim * tunables.truePeak * tunables.outputGain);
    }

    // A block longer than the prepared maximum is taken in pieces that fit the engine's buffers.
    const auto maxBlock = static_cast<size_t> (maximumHostBlock);

    for (size_t start = 0; start < block.getNumSamples(); start += maxBlock)
    {
        const auto piece = block.getSubBlock (start, juce::jmin (maxBlock, block.getNumSamples() - start));

        if (rateConverter.isActive())
        {
            auto* left = piece.getChannelPointer (0);
            auto* right = piece.getChannelPointer (1);
            const auto length = static_cast<int> (piece.getNumSamples());
            const auto atModelRate = rateConverter.takeInput (left, right, length);

            if (atModelRate.getNumSamples() > 0)
            {
                processChunk (atModelRate);
                measureLoudness (atModelRate);
            }

            rateConverter.giveOutput (left, right, length);
        }
        else
        {
            processChunk (piece);
            measureLoudness (piece);
        }
    }

    return true;
}

void TolvarineProcessor::measureLoudness (const juce::dsp::AudioBlock<float>& processed) noexcept
{
    // The meter sees this piece's processed samples and only those.
    const auto numSamples = juce::jmin (static_cast<int> (processed.getNumSamples()), meterBuffer.getNumSamples());
    const auto numChannels = juce::jmin (static_cast<int> (processed.getNumChannels()), meterBuffer.getNumChannels());

    for (int ch = 0; ch < numChannels; ++ch)
        meterBuffer.copyFrom (ch, 0, processed.getChannelPointer (static_cast<size_t> (ch)), numSamples);

    // A view of the first samples of meterBuffer; with this few channels it allocates nothing.
    const juce::AudioBuffer<float> piece (meterBuffer.getArrayOfWritePointers(), numChannels, numSamples);
    loudnessMeter.processBlock (piece);

    shortTermReading = loudnessMeter.getShortTermLoudness();
    maxShortTermReading = loudnessMeter.getMaximumShortTermLoudness();
    momentaryReading = loudnessMeter.getMomentaryLoudness();
    maxMomentaryReading = loudnessMeter.getMaximumMomentaryLoudness();
    integratedReading = loudnessMeter.getIntegratedLoudness();
}

void TolvarineProcessor::processChunk (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    auto& inputs = model.getInputs();
    const auto& outputs = model.getOutputs();

    float* push[6] {};
    for (int k = 0; k < numMeters; ++k)
        push[k] = pushBuffers.getUnchecked (k)->getWritePointer (0);

    const auto meterChannels = juce::jmin (2, meterBuffer.getNumChannels());

    for (size_t i = 0; i < numSamples; ++i)
    {
        inputs.inLeft = sanitisedInput (left[i]);
        inputs.inRight = sanitisedInput (right[i]);

        model.step();

        auto outLeft = static_cast<float> (outputs.outLeft);
        auto outRight = static_cast<float> (outputs.outRight);

        // Should the model still run off the rails, it starts afresh (with the settings it has)
        // and this sample is silent, rather than every later one.
        if (! std::isfinite (outLeft) || ! std::isfinite (outRight))
        {
            model.restart();
            modelRestarts.fetch_add (1);
            outLeft = 0.0f;
            outRight = 0.0f;
        }

        left[i] = outLeft;
        right[i] = outRight;

        const auto p = static_cast<int> (i);
        const double gainsDb[6] { outputs.bandGainDb[0], outputs.bandGainDb[1], outputs.bandGainDb[2],
                                  outputs.bandGainDb[3], outputs.limiterGainDb, outputs.levellerGainDb };

        // A gain that holds still (often the case) needs no new conversion.
        for (int k = 0; k < numMeters; ++k)
        {
            if (gainsDb[k] != lastGainDb[k] || std::isnan (gainsDb[k]))
            {
                lastGainDb[k] = gainsDb[k];
                lastMeterGain[k] = meterGainFromDecibels (gainsDb[k]);
            }

            push[k][p] = lastMeterGain[k];
        }

        if (meterChannels > 0)
            meterBuffer.setSample (0, p, outLeft);
        if (meterChannels > 1)
            meterBuffer.setSample (1, p, outRight);
    }

    // The readers poll far less often than once a block: the gate flags and the sync level of the
    // chunk's last sample are what they can see.
    if (numSamples > 0)
    {
        for (size_t g = 0; g < gateStatus.size(); ++g)
            gateStatus[g].store (static_cast<int> (outputs.gateFlags[g]), std::memory_order_relaxed);

        syncLevelValue.store (static_cast<float> (outputs.syncLevel), std::memory_order_relaxed);
    }

    for (int k = 0; k < numMeters; ++k)
        gainFifos.getUnchecked (k)->push (*pushBuffers.getUnchecked (k), 0, static_cast<int> (numSamples));
}

double TolvarineProcessor::sanitisedInput (float sample) noexcept
{
    // A sample that is not a number (or infinite) would stay in the model's filters for good. One
    // of absurd size (say 1e8) is no audio either: the leveller's slow averages would remember it
    // for minutes and hold the output near silence. Anything beyond 60 dB above full scale is
    // taken at that level, which the model gets over within a second or two.
    constexpr double largest = 1000.0;
    const auto x = static_cast<double> (sample);

    if (! std::isfinite (x))
        return 0.0;

    return juce::jlimit (-largest, largest, x);
}

float TolvarineProcessor::meterGainFromDecibels (double gainDb) noexcept
{
    return static_cast<float> (juce::Decibels::decibelsToGain (gainDb, -100.0));
}

float TolvarineProcessor::readingFromMeterGain (float magnitude) noexcept
{
    return juce::Decibels::gainToDecibels (magnitude, -36.0f);
}

void TolvarineProcessor::storeSetting (Setting which, double value) noexcept
{
    pendingSettings[static_cast<size_t> (which)].store (value);
    settingWrites[static_cast<size_t> (which)].fetch_add (1);
    pendingSettingsMask.fetch_or (1u << static_cast<unsigned> (which));
}

void TolvarineProcessor::storeClamped (Setting which, double value, double lowest, double highest) noexcept
{
    // A value that is not a number leaves the setting as it was.
    if (std::isnan (value))
        return;

    storeSetting (which, juce::jlimit (lowest, highest, value));
}

void TolvarineProcessor::applyPendingSettings() noexcept
{
    const auto mask = pendingSettingsMask.exchange (0);

    if (mask == 0)
        return;

    auto& tunables = model.getParameters();

    for (int s = 0; s < numSettings; ++s)
        if ((mask & (1u << static_cast<unsigned> (s))) != 0)
            tunables.*tunableOf[s] = pendingSettings[static_cast<size_t> (s)].load();
}

double TolvarineProcessor::getSetting (Setting which) const noexcept
{
    return pendingSettings[static_cast<size_t> (which)].load();
}

uint32_t TolvarineProcessor::getSettingWrites (Setting which) const noexcept
{
    return settingWrites[static_cast<size_t> (which)].load();
}

void TolvarineProcessor::setDrive (float gain)
{
    jassert (gain >= 0.0f);
    storeClamped (drive, static_cast<double> (gain), gainOf (0.0f), gainOf (35.0f));
}

void TolvarineProcessor::setFreezeGate (float gain)
{
    jassert (gain >= 0.0f);
    storeClamped (freezeGate, static_cast<double> (gain), gainOf (-60.0f), gainOf (0.0f));
}

void TolvarineProcessor::setDensity (float fraction)
{
    jassert (fraction >= 0.0f && fraction <= 1.0f);
    storeClamped (density, static_cast<double> (fraction), 0.0, 1.0);
}

void TolvarineProcessor::setDetail (float fraction)
{
    jassert (fraction >= 0.0f && fraction <= 1.0f);
    storeClamped (detail, static_cast<double> (fraction), 0.0, 1.0);
}

void TolvarineProcessor::setLows (float gain)
{
    jassert (gain >= 0.0f);
    storeClamped (lows, static_cast<double> (gain), gainOf (-6.0f), gainOf (6.0f));
}

void TolvarineProcessor::setHighs (float gain)
{
    jassert (gain >= 0.0f);
    storeClamped (highs, static_cast<double> (gain), gainOf (-6.0f), gainOf (6.0f));
}

void TolvarineProcessor::setTolvarineBass (float onOff)
{
    storeClamped (tolvarineBass, static_cast<double> (onOff), 0.0, 1.0);
}

void TolvarineProcessor::setGateToZero (float onOff)
{
    storeClamped (gateToZero, static_cast<double> (onOff), 0.0, 1.0);
}

void TolvarineProcessor::setLUFSTarget (float gain)
{
    jassert (gain >= 0.0f);
    storeClamped (lufsTarget, static_cast<double> (gain), gainOf (-30.0f), gainOf (-8.0f));
}

void TolvarineProcessor::setLUFSDrive (float gain)
{
    jassert (gain >= 0.0f);
    storeClamped (lufsDrive, static_cast<double> (gain), gainOf (-5.0f), gainOf (5.0f));
}

void TolvarineProcessor::setDualMonoMode (float onOff)
{
    storeClamped (dualMonoMode, static_cast<double> (onOff), 0.0, 1.0);
}

void TolvarineProcessor::setMusicMode (float onOff)
{
    storeClamped (musicMode, static_cast<double> (onOff), 0.0, 1.0);
}

void TolvarineProcessor::setTruePeak (float gain)
{
    jassert (gain >= 0.0f);
    storeClamped (truePeak, static_cast<double> (gain), gainOf (-3.0f), gainOf (0.0f));
}

void TolvarineProcessor::setOutputGain (float gain)
{
    jassert (gain >= 0.0f);
    storeClamped (outputGain, static_cast<double> (gain), gainOf (-60.0f), gainOf (0.0f));
}

void TolvarineProcessor::setCodec (int choice)
{
    storeSetting (codec, static_cast<double> (juce::jlimit (0, 3, choice)));
}

void TolvarineProcessor::setMonoBass (bool onOff)
{
    storeSetting (monoBass, onOff ? 1.0 : 0.0);
}

float TolvarineProcessor::getBandGRLevel (int index)
{
    const juce::ScopedLock readers (readerLock);

    if (! prepared.get() || index < 0 || index >= numMeters || index >= gainFifos.size())
        return 0.0f;

    auto& pull = *pullBuffers[index];
    gainFifos[index]->pull (pull.getWritePointer (0), 0, pullSize);

    return readingFromMeterGain (pull.getMagnitude (0, 0, pullSize));
}

int TolvarineProcessor::getGateStatus (int index) const noexcept
{
    if (index < 0 || index >= static_cast<int> (gateStatus.size()))
        return 0;

    return gateStatus[static_cast<size_t> (index)].load();
}

void TolvarineProcessor::resetLoudnessMeters()
{
    loudnessResetRequested = true;
    loudnessResetRequests.fetch_add (1);
    tickCount = 0;
}

void TolvarineProcessor::timerCallback()
{
    if (tickCount == tickLimit)
        resetLoudnessMeters();
    else
        ++tickCount;
}

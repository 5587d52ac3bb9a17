#include "TolvarineProcessor.h"

#include <cmath>

TolvarineProcessor::TolvarineProcessor()
{
    for (auto& gate : gateStatus)
        gate = 0;

    startTimer (timerPeriodMs);
}

TolvarineProcessor::~TolvarineProcessor()
{
    stopTimer();
}

void TolvarineProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    const juce::ScopedLock readers (readerLock);

    processSpec = spec;

    const auto maxBlock = static_cast<int> (juce::jmax<juce::uint32> (1, spec.maximumBlockSize));
    const auto ringSize = juce::jmax (pullSize + 1, static_cast<int> (spec.sampleRate) + 1);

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

    loudnessMeter.prepareToPlay (spec.sampleRate, static_cast<int> (spec.numChannels), maxBlock,
                                 loudnessReadingsPerSecond);

    prepared = true;
}

void TolvarineProcessor::processBlock (juce::dsp::AudioBlock<float> block)
{
    if (! prepared.get() || block.getNumChannels() != 2)
        return;

    applyPendingSettings();

    // A reset asked for on another thread is carried out here, before this block is measured.
    if (loudnessResetRequested.exchange (false))
        loudnessMeter.reset();

    // A block longer than the prepared maximum is taken in pieces that fit the engine's buffers.
    const auto maxBlock = static_cast<size_t> (pushBuffers.getFirst()->getNumSamples());

    for (size_t start = 0; start < block.getNumSamples(); start += maxBlock)
    {
        const auto piece = block.getSubBlock (start, juce::jmin (maxBlock, block.getNumSamples() - start));
        processChunk (piece);
        measureLoudness (piece);
    }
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
    juce::ignoreUnused (block);
}

void TolvarineProcessor::storeSetting (Setting which, double value) noexcept
{
    pendingSettings[static_cast<size_t> (which)].store (value);
    settingWrites[static_cast<size_t> (which)].fetch_add (1);
    pendingSettingsMask.fetch_or (1u << static_cast<unsigned> (which));
}

void TolvarineProcessor::applyPendingSettings() noexcept
{
    const auto mask = pendingSettingsMask.exchange (0);

    if (mask == 0)
        return;

    for (int s = 0; s < numSettings; ++s)
        if ((mask & (1u << static_cast<unsigned> (s))) != 0)
            juce::ignoreUnused (pendingSettings[static_cast<size_t> (s)].load());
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
    storeSetting (drive, static_cast<double> (gain));
}

void TolvarineProcessor::setFreezeGate (float gain)
{
    jassert (gain >= 0.0f);
    storeSetting (freezeGate, static_cast<double> (gain));
}

void TolvarineProcessor::setDensity (float fraction)
{
    jassert (fraction >= 0.0f && fraction <= 1.0f);
    storeSetting (density, static_cast<double> (fraction));
}

void TolvarineProcessor::setDetail (float fraction)
{
    jassert (fraction >= 0.0f && fraction <= 1.0f);
    storeSetting (detail, static_cast<double> (fraction));
}

void TolvarineProcessor::setLows (float gain)
{
    jassert (gain >= 0.0f);
    storeSetting (lows, static_cast<double> (gain));
}

void TolvarineProcessor::setHighs (float gain)
{
    jassert (gain >= 0.0f);
    storeSetting (highs, static_cast<double> (gain));
}

void TolvarineProcessor::setTolvarineBass (float onOff)
{
    storeSetting (tolvarineBass, static_cast<double> (onOff));
}

void TolvarineProcessor::setGateToZero (float onOff)
{
    storeSetting (gateToZero, static_cast<double> (onOff));
}

void TolvarineProcessor::setLUFSTarget (float gain)
{
    jassert (gain >= 0.0f);
    storeSetting (lufsTarget, static_cast<double> (gain));
}

void TolvarineProcessor::setLUFSDrive (float gain)
{
    jassert (gain >= 0.0f);
    storeSetting (lufsDrive, static_cast<double> (gain));
}

void TolvarineProcessor::setDualMonoMode (float onOff)
{
    storeSetting (dualMonoMode, static_cast<double> (onOff));
}

void TolvarineProcessor::setMusicMode (float onOff)
{
    storeSetting (musicMode, static_cast<double> (onOff));
}

void TolvarineProcessor::setTruePeak (float gain)
{
    jassert (gain >= 0.0f);
    storeSetting (truePeak, static_cast<double> (gain));
}

void TolvarineProcessor::setOutputGain (float gain)
{
    jassert (gain >= 0.0f);
    storeSetting (outputGain, static_cast<double> (gain));
}

void TolvarineProcessor::setCodec (int choice)
{
    storeSetting (codec, static_cast<double> (choice));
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

    const auto magnitude = pull.getMagnitude (0, 0, pullSize);
    return juce::Decibels::gainToDecibels (magnitude, -36.0f);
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
    tickCount = 0;
}

void TolvarineProcessor::timerCallback()
{
    if (tickCount == tickLimit)
        resetLoudnessMeters();
    else
        ++tickCount;
}

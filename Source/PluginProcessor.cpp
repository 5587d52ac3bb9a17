/*
 * Runs the plug-in's audio path and its saved state. Each block is cleaned of non-finite samples,
 * and the parameter tree is read and routed to the engine: the decibel rows only when they change,
 * everything else on every block. The audio then goes through the engine in pieces no longer than
 * the prepared block, with a dry copy delayed by the latency and mixed back in by the bypass
 * proportion. Until prepareToPlay has run, audio only passes through a delay of the same length.
 * Level meters are filled by the audio thread and read by a reader under a lock that only
 * prepareToPlay also takes. State is saved as XML of the parameter tree; on restore, missing
 * properties get defaults and the next block does a full parameter update.
 */
#include "PluginProcessor.h"

#include "PluginEditor.h"

#include "Utilities/StateXml.h"

#include <cmath>
#include <limits>

namespace
{
// Rows sent to the engine only when their value differs from the previous block's.
constexpr bool isChangedOnlyRow (int row) noexcept
{
    switch (row)
    {
        // These are exactly the rows that sendRow converts with gain(). Every row not listed here
        // is resent on every block, even when its value has not moved.
        case TvParam::drive:
        case TvParam::freezeGateThreshold:
        case TvParam::lows:
        case TvParam::highs:
        case TvParam::lufsTarget:
        case TvParam::lufsDrive:
        case TvParam::truePeak:
        case TvParam::masterOut:
            return true;
        default:
            return false;
    }
}

// Linear gain from decibels, for example -6 dB gives about 0.501. JUCE treats any value at or
// below -100 dB as silence and returns 0.
float gain (float decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels);
}

// Hands one of the rows 0 to 13 to the engine, converted to the unit its setter takes.
void sendRow (TolvarineProcessor& engine, int row, float value)
{
    switch (row)
    {
        case TvParam::drive:               engine.setDrive (gain (value)); break;
        case TvParam::freezeGateThreshold: engine.setFreezeGate (gain (value)); break;
        // Percent to fraction: 50 on the 0 to 100 range gives 0.5.
        case TvParam::density:             engine.setDensity (juce::jmap (value, 0.0f, 100.0f, 0.0f, 1.0f)); break;
        case TvParam::detail:              engine.setDetail (juce::jmap (value, 0.0f, 100.0f, 0.0f, 1.0f)); break;
        case TvParam::lows:                engine.setLows (gain (value)); break;
        case TvParam::highs:               engine.setHighs (gain (value)); break;
        case TvParam::tolvarineBass:       engine.setTolvarineBass (value); break;
        case TvParam::gateToZero:          engine.setGateToZero (value); break;
        case TvParam::lufsTarget:          engine.setLUFSTarget (gain (value)); break;
        case TvParam::lufsDrive:           engine.setLUFSDrive (gain (value)); break;
        case TvParam::aesLoudnessMode:     engine.setDualMonoMode (value); break;
        case TvParam::sixtySecondWindow:   engine.setMusicMode (value); break;
        case TvParam::truePeak:            engine.setTruePeak (gain (value)); break;
        case TvParam::masterOut:           engine.setOutputGain (gain (value)); break;
        // A row outside 0 to 13 stops a debug build here; a release build sends nothing for it.
        default:                           jassertfalse; break;
    }
}

// Written into the tree only when a state has no version property of its own (see
// initInternalParams).
const juce::String stateVersion { "1.0.6" };
} // namespace

//==============================================================================
DirevezuzU2vAudioProcessor::DirevezuzU2vAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, IDs::DIREVEZUZU2v_PRESET, createParameterLayout())
{
    // Caches each parameter's atomic so the audio thread can read values without looking them up
    // by ID. The assert catches an ID missing from the layout. These pointers must be filled
    // before initExternalParams, which reads them.
    for (int i = 0; i < numTvParams; ++i)
    {
        rawParameters[static_cast<size_t> (i)] = apvts.getRawParameterValue (tvParamIDs[static_cast<size_t> (i)]);
        jassert (rawParameters[static_cast<size_t> (i)] != nullptr);
    }

    initInternalParams();
    initExternalParams();

    // Built after apvts exists. A preset load then reaches currentPresetChanged through this
    // listener.
    presetManager = std::make_unique<PresetManager> (apvts);
    presetManager->addListener (this);

    // The 48 kHz figure, reported until prepareToPlay works out the delay at the host's actual
    // rate.
    setLatencySamples (reportedLatencySamples);
    dryWetMixer.setWetLatency (static_cast<float> (reportedLatencySamples));

    // Ready before the first prepare, for a host that sends audio first.
    preparePassThroughDelay (44100.0, 2);
}

DirevezuzU2vAudioProcessor::~DirevezuzU2vAudioProcessor()
{
    // Drops any meter reset still queued by resetMeters, so handleAsyncUpdate cannot run on an
    // object being destroyed.
    cancelPendingUpdate();
    presetManager.reset();
}

//==============================================================================
const juce::String DirevezuzU2vAudioProcessor::getName() const { return JucePlugin_Name; }
void DirevezuzU2vAudioProcessor::releaseResources() {}
double DirevezuzU2vAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool DirevezuzU2vAudioProcessor::acceptsMidi() const { return false; }
bool DirevezuzU2vAudioProcessor::producesMidi() const { return false; }
bool DirevezuzU2vAudioProcessor::isMidiEffect() const { return false; }
bool DirevezuzU2vAudioProcessor::hasEditor() const { return true; }
int DirevezuzU2vAudioProcessor::getNumPrograms() { return 1; }
int DirevezuzU2vAudioProcessor::getCurrentProgram() { return 0; }
void DirevezuzU2vAudioProcessor::setCurrentProgram (int) {}

// The one program is the setting in use: a host that lists programs shows it by the name of the
// current preset (the plug-in's name when there is none). The framework's wrapper asks for the name
// each time a host reads the list, so the name follows preset loads and restored states.
const juce::String DirevezuzU2vAudioProcessor::getProgramName (int index)
{
    // Only index 0 exists; any other index gets an empty name.
    if (index != 0)
        return {};

    const auto presetName = apvts.state.getProperty (IDs::currentPreset).toString().trim();
    return presetName.isNotEmpty() ? presetName : getName();
}

void DirevezuzU2vAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* DirevezuzU2vAudioProcessor::createEditor()
{
    // The host's wrapper takes ownership of the returned editor.
    return new DirevezuzU2vAudioProcessorEditor (*this);
}

bool DirevezuzU2vAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Accepts mono or stereo, and the input must match the output: mono in with stereo out is
    // refused.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void DirevezuzU2vAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Guards against a host passing a zero rate, a zero block size or no output channels, so the
    // specs below are never empty.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto maxBlock = juce::jmax (1, samplesPerBlock);
    const auto channels = juce::jmax (1, getTotalNumOutputChannels());

    const juce::dsp::ProcessSpec spec { rate, static_cast<juce::uint32> (maxBlock), static_cast<juce::uint32> (channels) };

    // The engine knows the delay at this rate; the dry path, the host's bypass and untouched audio
    // are delayed by as much, and the host is told.
    tolvarineProcessor.prepare (spec);
    // Clamped to the capacity the dry and pass-through delay lines were built with. The assert
    // flags, in a debug build, an engine delay too long for the dry path to match.
    latencySamples = juce::jlimit (0, maximumLatencySamples, tolvarineProcessor.getLatencySamples());
    jassert (latencySamples == tolvarineProcessor.getLatencySamples());

    dryWetMixer.prepare (spec);
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    dryWetMixer.setWetLatency (static_cast<float> (latencySamples));
    // Clears dry samples left from an earlier rate or layout.
    dryWetMixer.reset();

    // Must come after latencySamples is set above, because preparePassThroughDelay reads it.
    preparePassThroughDelay (rate, channels);

    prepareLevelChains (getTotalNumOutputChannels(), rate);

    // A non-zero block size is what tells processBlock and processBlockBypassed to use the mixer
    // and engine instead of the bare delay.
    preparedBlockSize = maxBlock;
    preparedChannels = channels;

    setLatencySamples (latencySamples);

    // Sends every row whatever the last reading held. `prepared` is set last, so level readers
    // never see the chains before they are rebuilt.
    updateParametersUnchecked();
    prepared = true;
}

void DirevezuzU2vAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto totalIn = getTotalNumInputChannels();
    const auto totalOut = getTotalNumOutputChannels();

    for (auto ch = totalIn; ch < totalOut; ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    replaceNonFiniteSamples (buffer);

    // Takes the flag and clears it in one atomic step, so a full update requested from another
    // thread runs exactly once.
    if (forceFullUpdate.compareAndSetBool (false, true))
        updateParametersUnchecked();
    else
        updateParameters();

    // Not yet prepared: the audio is only delayed, so its timing already matches what the host was
    // told.
    if (preparedBlockSize == 0)
    {
        delayPassThrough (juce::dsp::AudioBlock<float> (buffer));
        return;
    }

    // A block longer than the one prepared for is taken in pieces that fit the mixer and the engine.
    const auto numSamples = buffer.getNumSamples();
    // Channels beyond the prepared count are left as they came in. For example, 1000 samples with
    // a prepared size of 512 are processed as pieces of 512 and 488.
    const auto channels = static_cast<size_t> (juce::jmin (buffer.getNumChannels(), preparedChannels));
    auto whole = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, channels);

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);

        // The meter source follows the levels flag: input levels are tapped here, before
        // processing, and output levels after the mix.
        if (! levelsPostFlag.get())
            tapLevels (buffer, start, length);

        auto block = whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));
        juce::dsp::ProcessContextReplacing<float> context (block);

        // The dry copy is taken before the engine overwrites the block in place; the mixer then
        // delays it by the wet latency.
        dryWetMixer.pushDrySamples (context.getInputBlock());

        // When the engine reports it did not process the block, the audio is delayed by the same
        // latency so it still lines up.
        if (! tolvarineProcessor.processBlock (context.getOutputBlock()))
            delayPassThrough (context.getOutputBlock());

        // The wet proportion set by setBypassState decides the output: 1 gives the processed
        // audio, 0 gives the delayed dry audio.
        dryWetMixer.mixWetSamples (context.getOutputBlock());

        if (levelsPostFlag.get())
            tapLevels (buffer, start, length);
    }
}

void DirevezuzU2vAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto totalIn = getTotalNumInputChannels();
    const auto totalOut = getTotalNumOutputChannels();

    for (auto ch = totalIn; ch < totalOut; ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    replaceNonFiniteSamples (buffer);

    if (preparedBlockSize == 0)
    {
        delayPassThrough (juce::dsp::AudioBlock<float> (buffer));
        return;
    }

    // Host bypass outputs the delayed dry audio, keeping the latency the host compensates for. The
    // next processBlock restores the mix from bypassFlag, because routeParameters calls
    // setBypassState on every block.
    setBypassState (true);

    const auto numSamples = buffer.getNumSamples();
    const auto channels = static_cast<size_t> (juce::jmin (buffer.getNumChannels(), preparedChannels));
    auto whole = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, channels);

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        auto block = whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));

        // The engine is not run while bypassed, so its state does not advance.
        dryWetMixer.pushDrySamples (block);
        dryWetMixer.mixWetSamples (block);
    }
}

//==============================================================================
TolvarineParameters DirevezuzU2vAudioProcessor::getParameters() const
{
    TolvarineParameters reading;

    for (int row = 0; row < 14; ++row)
        reading.rawValues[static_cast<size_t> (row)] =
            sanitiseParameterValue (row, rawParameters[static_cast<size_t> (row)]->load());

    // Codec and mono bass are read apart from rows 0 to 13; the codec value is truncated to a
    // whole index.
    reading.codecChoice = static_cast<int> (sanitiseParameterValue (TvParam::codec, rawParameters[TvParam::codec]->load()));
    reading.monoBassValue = sanitiseParameterValue (TvParam::monoBass, rawParameters[TvParam::monoBass]->load());
    reading.bypassOn = bypassFlag.get();
    return reading;
}

void DirevezuzU2vAudioProcessor::routeParameters (const TolvarineParameters& reading, const TolvarineParameters* previous)
{
    for (int row = 0; row < 14; ++row)
    {
        const auto value = reading.rawValues[static_cast<size_t> (row)];

        // Only skipped when there is a previous reading to compare with. If drive stays at -3 dB
        // between blocks, setDrive is not called, but density, codec, mono bass and bypass are
        // sent every time.
        if (previous != nullptr && isChangedOnlyRow (row) && value == previous->rawValues[static_cast<size_t> (row)])
            continue;

        sendRow (tolvarineProcessor, row, value);
    }

    tolvarineProcessor.setCodec (reading.codecChoice);
    tolvarineProcessor.setMonoBass (reading.monoBassValue != 0.0f);
    setBypassState (reading.bypassOn);
}

void DirevezuzU2vAudioProcessor::updateParameters()
{
    const auto reading = getParameters();
    routeParameters (reading, &lastParameters);
    lastParameters = reading;
}

void DirevezuzU2vAudioProcessor::updateParametersUnchecked()
{
    const auto reading = getParameters();
    routeParameters (reading, nullptr);
    lastParameters = reading;
}

void DirevezuzU2vAudioProcessor::initExternalParams()
{
    // Sends rows 0 to 13 straight away without touching lastParameters. Codec and mono bass first
    // reach the engine through a block's routing.
    for (int row = 0; row < 14; ++row)
        sendRow (tolvarineProcessor, row, sanitiseParameterValue (row, rawParameters[static_cast<size_t> (row)]->load()));
}

void DirevezuzU2vAudioProcessor::setBypassState (const bool& bypassed)
{
    // There is no host parameter behind this: the whole mix swaps between fully processed and
    // fully dry.
    dryWetMixer.setWetMixProportion (bypassed ? 0.0f : 1.0f);
}

// A sample that is not a number, or infinite, would stay for good in every path that remembers
// audio: the engine's filters, the mixer's dry delay, the pass-through delay. It is taken as
// silence once, here, so that all of them, and the level meters, see the same finite signal.
void DirevezuzU2vAudioProcessor::replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

// Prepared with a block size of 1 because delayPassThrough pushes samples one at a time. The delay
// is set from whatever latencySamples holds now, which is 336 when the constructor calls this.
void DirevezuzU2vAudioProcessor::preparePassThroughDelay (double sampleRate, int channels)
{
    passThroughChannels = juce::jmax (1, channels);
    passThroughDelay.prepare ({ sampleRate, 1, static_cast<juce::uint32> (passThroughChannels) });
    passThroughDelay.setDelay (static_cast<float> (latencySamples));
}

void DirevezuzU2vAudioProcessor::delayPassThrough (juce::dsp::AudioBlock<float> block) noexcept
{
    // Channels beyond those the delay was prepared for pass through undelayed.
    const auto channels = juce::jmin (static_cast<int> (block.getNumChannels()), passThroughChannels);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = block.getChannelPointer (static_cast<size_t> (ch));

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            // Each sample goes in before the output is popped, so each output is the input from
            // latencySamples earlier.
            passThroughDelay.pushSample (ch, samples[i]);
            samples[i] = passThroughDelay.popSample (ch);
        }
    }
}

//==============================================================================
void DirevezuzU2vAudioProcessor::handleAsyncUpdate()
{
    // Runs on the message thread. Several resetMeters calls made before it runs cause only one
    // reset.
    tolvarineProcessor.resetLoudnessMeters();
}

void DirevezuzU2vAudioProcessor::currentPresetChanged (const juce::String&)
{
    // Consumed by the next processBlock, which then routes every row.
    forceFullUpdate = true;
}

void DirevezuzU2vAudioProcessor::toggleBypassState (bool bypassed)
{
    // Also kept in the tree, so the setting is saved with the state and read back by
    // setStateInformation.
    bypassFlag = bypassed;
    apvts.state.setProperty (IDs::bypassToggle, bypassed, nullptr);
}

void DirevezuzU2vAudioProcessor::resetMeters()
{
    triggerAsyncUpdate();
}

int DirevezuzU2vAudioProcessor::getCodec() const
{
    return static_cast<int> (sanitiseParameterValue (TvParam::codec, rawParameters[TvParam::codec]->load()));
}

void DirevezuzU2vAudioProcessor::setCodec (int codecIndex)
{
    // The index is clamped to 0 to 3 and scaled into the normalised range: 2 gives 0.667. The host
    // is notified, so automation records the change.
    if (auto* parameter = apvts.getParameter (tvParamIDs[TvParam::codec]))
        parameter->setValueNotifyingHost (static_cast<float> (juce::jlimit (0, 3, codecIndex)) / 3.0f);
}

bool DirevezuzU2vAudioProcessor::getMonoBass() const
{
    return sanitiseParameterValue (TvParam::monoBass, rawParameters[TvParam::monoBass]->load()) != 0.0f;
}

void DirevezuzU2vAudioProcessor::setMonoBass (bool on)
{
    if (auto* parameter = apvts.getParameter (tvParamIDs[TvParam::monoBass]))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

//==============================================================================
void DirevezuzU2vAudioProcessor::initInternalParams()
{
    // Properties are added only when missing, so a restored state keeps its own values; a state
    // without sizeRatio, for example, gets 1.0. bypassFlag is read after the defaults are in
    // place, so it always has a value.
    auto& state = apvts.state;

    const std::pair<const juce::Identifier&, juce::var> defaults[] = {
        { IDs::version, stateVersion },
        { IDs::currentPreset, juce::String ("default_-16LUFS") },
        { IDs::currentPresetDirectory, juce::String() },
        { IDs::isDefaultPreset, true },
        { IDs::sizeRatio, 1.0 },
        { IDs::selectedTab, 0 },
        { IDs::bypassToggle, false },
        { IDs::levelsToggleA, false },
        { IDs::levelsToggleB, true },
    };

    for (const auto& [id, value] : defaults)
        if (! state.hasProperty (id))
            state.setProperty (id, value, nullptr);

    bypassFlag = static_cast<bool> (state.getProperty (IDs::bypassToggle));
}

void DirevezuzU2vAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Saves an XML copy of the whole tree, including the non-parameter properties, as a binary
    // block.
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void DirevezuzU2vAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = Utility::readStateBlob (data, sizeInBytes);

    // In both failure branches the current tree is kept, but the steps after the branches still
    // run.
    if (xml == nullptr)
    {
        DBG ("setStateInformation: not a readable state; the current state is kept");
    }
    else if (! xml->hasTagName (IDs::DIREVEZUZU2v_PRESET.toString()))
    {
        DBG ("setStateInformation: root element " + xml->getTagName() + " is not a state of this plug-in; the current state is kept");
    }
    else
    {
        // A root tag in another letter case is accepted, but the tree keeps its own type.
        juce::ValueTree restored (IDs::DIREVEZUZU2v_PRESET);
        restored.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

        // A positive repair count is only logged; the repaired tree is used as it is.
        if (const auto repairs = sanitiseParameterChildren (restored); repairs > 0)
        {
            DBG ("setStateInformation: repaired " + juce::String (repairs) + " parameter value(s)");
        }

        addMissingParameterValues (restored, apvts);

        // Read before the tree is replaced; false when the restored state has no such property.
        bypassFlag = static_cast<bool> (restored.getProperty (IDs::bypassToggle, false));
        apvts.replaceState (restored);
    }

    initInternalParams();
    initExternalParams();

    // The engine now holds the restored values, but the per-block routing compares with what the
    // previous block read: a host that puts a parameter back to that value before the next block
    // (an automation lane does) would leave the engine on the restored one. The next block routes
    // everything, as after a preset load.
    forceFullUpdate = true;
}

//==============================================================================
void DirevezuzU2vAudioProcessor::toggleLevelsMeter (bool meterOutput, tab_type tab)
{
    levelsPostFlag = meterOutput;
    // A single flag sets the meter source for both tabs; the tab only chooses which property
    // remembers the setting.
    apvts.state.setProperty (tab == processingTab ? IDs::levelsToggleA : IDs::levelsToggleB, meterOutput, nullptr);
}

void DirevezuzU2vAudioProcessor::prepareLevelChains (int channels, double sampleRate)
{
    // Readers wait here while the fifos, buffers and smoothers are resized, so none of them sees a
    // half-built chain.
    const juce::ScopedLock readers (levelReaderLock);

    // One second of audio plus one sample, for example 48001 at 48 kHz.
    const auto ringSize = static_cast<int> (sampleRate) + 1;
    const auto chainChannels = juce::jmax (0, channels);

    const auto windowAt = [&] (int samplesAt48k)
    { return juce::jlimit (1, ringSize - 1, juce::roundToInt (samplesAt48k * sampleRate / 48000.0)); };
    peakWindow = windowAt (peakWindowSamples);
    rmsWindow = windowAt (rmsWindowSamples);

    for (auto* smoothers : { &peakSmoothers, &rmsSmoothers })
    {
        const auto ramp = smoothers == &peakSmoothers ? peakRampSeconds : rmsRampSeconds;
        smoothers->assign (static_cast<size_t> (chainChannels), {});

        for (auto& smoother : *smoothers)
        {
            smoother.reset (sampleRate, static_cast<double> (ramp));
            // Each channel's smoother starts at the -100 dB floor, with a 0.7 s ramp.
            smoother.setCurrentAndTargetValue (-100.0f);
        }
    }

    for (auto* fifo : { &peakFifo, &rmsFifo })
    {
        fifo->reset (chainChannels, ringSize);
        fifo->setBlankBufferType (false);
    }

    peakBuffer.setSize (chainChannels, ringSize);
    peakBuffer.clear();
    rmsBuffer.setSize (chainChannels, ringSize);
    rmsBuffer.clear();

    // All three counters restart together, so the first reading advances by exactly the audio
    // metered since this prepare.
    meteredSamples = 0;
    peakSamplesSeen = 0;
    rmsSamplesSeen = 0;
}

void DirevezuzU2vAudioProcessor::tapLevels (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The count grows even when the push below is skipped, so smoothers keep falling while audio
    // runs.
    meteredSamples.fetch_add (numSamples);

    // Skips a buffer whose channel count differs from the chains', or a piece of at least a whole
    // second, which the ring could not hold.
    if (buffer.getNumChannels() != peakFifo.getNumChannels() || numSamples >= peakFifo.getSize())
        return;

    peakFifo.push (buffer, startSample, numSamples);
    rmsFifo.push (buffer, startSample, numSamples);
}

float DirevezuzU2vAudioProcessor::getPeakLevel (int channel)
{
    return readLevel (channel, false);
}

float DirevezuzU2vAudioProcessor::getRmsLevel (int channel)
{
    return readLevel (channel, true);
}

float DirevezuzU2vAudioProcessor::readLevel (int channel, bool rms)
{
    constexpr float noReading = -61.0f;
    const juce::ScopedLock readers (levelReaderLock);

    // -61 means no reading: the plug-in is not prepared, the layout is mono, or the channel is out
    // of range.
    if (! prepared.get() || getTotalNumOutputChannels() < 2)
        return noReading;

    auto& fifo = rms ? rmsFifo : peakFifo;
    auto& window = rms ? rmsBuffer : peakBuffer;
    auto& smoothers = rms ? rmsSmoothers : peakSmoothers;
    auto& samplesSeen = rms ? rmsSamplesSeen : peakSamplesSeen;

    if (channel < 0 || channel >= fifo.getNumChannels() || channel >= static_cast<int> (smoothers.size()))
        return noReading;

    // Move every smoother of this chain on by the audio metered since the last reading.
    const auto metered = meteredSamples.load();
    // The samples metered since this chain's last reading, limited to the int range. Every
    // smoother in the chain moves on by that amount, so a channel that is not being read does not
    // fall behind. For example, 1024 samples at 48 kHz move a 0.7 s ramp on by about 21 ms.
    const auto advance = static_cast<int> (juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), metered - samplesSeen));
    samplesSeen = metered;

    for (auto& smoother : smoothers)
        smoother.skip (advance);

    // The window is capped below the fifo size, which keeps it within the ring.
    const auto count = juce::jmin (rms ? rmsWindow : peakWindow, fifo.getSize() - 1);
    auto* samples = window.getWritePointer (channel);
    fifo.pull (samples, channel, count);

    float level = 0.0f;

    if (rms)
    {
        double sum = 0.0;

        for (int i = 0; i < count; ++i)
            sum += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);

        // Square root of the mean square: a constant 0.5 gives 0.5, which is about -6 dB.
        level = static_cast<float> (std::sqrt (sum / static_cast<double> (count)));
    }
    else
    {
        // The largest absolute sample in the window.
        level = window.getMagnitude (channel, 0, count);
    }

    auto& smoother = smoothers[static_cast<size_t> (channel)];
    // Silence maps to -100 dB, the same floor the smoothers start from.
    const auto decibels = juce::Decibels::gainToDecibels (level, -100.0f);

    if (rms)
        smoothRmsLevelValue (smoother, decibels);
    else
        smoothLevelValue (smoother, decibels);

    return smoother.getCurrentValue();
}

// Instant attack, linear release: a lower value starts a ramp from where the reading is.
void DirevezuzU2vAudioProcessor::smoothLevelValue (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float value)
{
    // Louder readings jump straight to the new value. A quieter one ramps down linearly over the
    // ramp time, and the ramp advances only as the readers skip metered samples.
    if (value < smoother.getCurrentValue())
        smoother.setTargetValue (value);
    else
        smoother.setCurrentAndTargetValue (value);
}

void DirevezuzU2vAudioProcessor::smoothRmsLevelValue (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float value)
{
    // RMS readings follow the same attack and release rule as peak readings.
    smoothLevelValue (smoother, value);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Called by JUCE's plug-in wrapper to create each instance.
    return new DirevezuzU2vAudioProcessor();
}

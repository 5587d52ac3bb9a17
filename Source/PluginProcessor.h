#pragma once

#include <JuceHeader.h>

#include "DSP/TolvarineProcessor.h"
#include "Parameters/ExternalParameters.h"
#include "Preset_Manager/PresetManager.h"
#include "Utilities/Fifo.h"

#include <array>
#include <atomic>
#include <vector>

// The editor tab a levels panel belongs to.
enum tab_type
{
    processingTab = 0,
    loudnessTab = 1
};

// One reading of every parameter, as routed to the engine.
struct TolvarineParameters
{
    std::array<float, 14> rawValues {};
    bool bypassOn = false;
    int codecChoice = 0;
    float monoBassValue = 0.0f;
};

class DirevezuzU2vAudioProcessor : public juce::AudioProcessor,
                                   public juce::AsyncUpdater,
                                   public PresetManager::Listener
{
public:
    // The delay between the input and the processed output that the host compensates, and by which
    // the dry path of the bypass mix (and any audio the engine leaves untouched) is delayed, at the
    // model's own rate of 48 kHz: the signal model's delay for broadband programme (its delay lines
    // and the delay of its filters). The test "Latency.ReportedFigureIsTheMeasuredDelayOfTheProcessedPath"
    // measures it; when the model changes, set this and TolvarineProcessor::modelDelaySamples to the
    // figure that test reports. At other rates the engine adds the delay of its rate conversions,
    // and prepareToPlay reports the sum.
    static constexpr int reportedLatencySamples = 336;
    static_assert (reportedLatencySamples == static_cast<int> (TolvarineProcessor::modelDelaySamples + 0.5));

    // The largest latency at any rate the engine runs at (384 kHz gives the most), for which the
    // dry path's delay lines are made.
    static constexpr int maximumLatencySamples = 8192;

    DirevezuzU2vAudioProcessor();
    ~DirevezuzU2vAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void handleAsyncUpdate() override;
    void currentPresetChanged (const juce::String& presetName) override;

    void toggleBypassState (bool bypassed);
    void resetMeters();
    int getCodec() const;
    void setCodec (int codecIndex);
    bool getMonoBass() const;
    void setMonoBass (bool on);
    PresetManager& getPresetManager() { return *presetManager; }
    TolvarineProcessor& getTolvarineProcessor() { return tolvarineProcessor; }

    void toggleLevelsMeter (bool meterOutput, tab_type tab);
    float getPeakLevel (int channel);
    float getRmsLevel (int channel);

private:
    // Declared before the parameter state that is built with it, so that it outlives it.
    juce::UndoManager undoManager { 30000, 30 };

    // The parameter state writes every parameter change into its tree through the undo manager.
    // A host's automation never begins a new transaction, so all its changes would pile up in one
    // that the undo manager can never drop, for as long as the plug-in runs. This begins a new
    // transaction after each change (on the message thread), so that the manager's limits hold.
    class UndoHistoryLimit final : private juce::ChangeListener
    {
    public:
        explicit UndoHistoryLimit (juce::UndoManager& managerToLimit) : manager (managerToLimit)
        {
            manager.addChangeListener (this);
        }

        ~UndoHistoryLimit() override { manager.removeChangeListener (this); }

    private:
        juce::UndoManager& manager;

        void changeListenerCallback (juce::ChangeBroadcaster*) override { manager.beginNewTransaction(); }
    };

    UndoHistoryLimit undoHistoryLimit { undoManager };

public:
    juce::AudioProcessorValueTreeState apvts;
    juce::Atomic<bool> bypassFlag { false };

private:
    juce::Atomic<bool> prepared { false };
    juce::Atomic<bool> levelsPostFlag { false };
    juce::Atomic<bool> forceFullUpdate { false };

    TolvarineProcessor tolvarineProcessor;
    TolvarineParameters lastParameters;
    std::unique_ptr<PresetManager> presetManager;
    juce::dsp::DryWetMixer<float> dryWetMixer { maximumLatencySamples };
    // Delays the audio the engine leaves untouched (a mono layout, a block before prepare) by the
    // reported latency, so that it lines up with processed and bypassed audio.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> passThroughDelay { maximumLatencySamples };
    int passThroughChannels = 0;
    int latencySamples = reportedLatencySamples; // at the prepared rate

    // The level windows at 48 kHz (about 1 ms and 0.3 s); at other rates they last as long.
    int peakWindowSamples = 50;
    int rmsWindowSamples = 14400;
    int peakWindow = 50;
    int rmsWindow = 14400;
    float peakRampSeconds = 0.7f;
    float rmsRampSeconds = 0.7f;

    std::vector<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>> peakSmoothers;
    Utility::Fifo peakFifo;
    juce::AudioBuffer<float> peakBuffer;
    std::vector<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>> rmsSmoothers;
    Utility::Fifo rmsFifo;
    juce::AudioBuffer<float> rmsBuffer;

    // The level smoothers advance with the metered audio. The audio thread only counts the samples
    // it meters; the reader, the only one to touch the smoothers, advances them by that count
    // before it retargets and reads them, so that no smoother is shared between threads.
    std::atomic<juce::int64> meteredSamples { 0 };
    juce::int64 peakSamplesSeen = 0;
    juce::int64 rmsSamplesSeen = 0;
    // Keeps the level readers away from the chains while prepareToPlay rebuilds them; the audio
    // thread never takes it.
    juce::CriticalSection levelReaderLock;

    std::array<std::atomic<float>*, numTvParams> rawParameters {};
    int preparedBlockSize = 0;
    int preparedChannels = 0;

    void initInternalParams();
    void initExternalParams();
    TolvarineParameters getParameters() const;
    void updateParameters();
    void updateParametersUnchecked();
    void routeParameters (const TolvarineParameters& reading, const TolvarineParameters* previous);
    void setBypassState (const bool& bypassed);
    static void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept;
    void preparePassThroughDelay (double sampleRate, int channels);
    void delayPassThrough (juce::dsp::AudioBlock<float> block) noexcept;

    void prepareLevelChains (int channels, double sampleRate);
    void tapLevels (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    float readLevel (int channel, bool rms);
    static void smoothLevelValue (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float value);
    static void smoothRmsLevelValue (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirevezuzU2vAudioProcessor)
};

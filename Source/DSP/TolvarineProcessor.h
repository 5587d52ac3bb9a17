#pragma once

#include <JuceHeader.h>

#include "../Ebu128LoudnessMeter/Ebu128LoudnessMeter.h"
#include "../Utilities/Fifo.h"
#include "Model/Tolvarine5_V0_23Vun.h"
#include "RateConverter.h"

#include <array>
#include <atomic>

// The processing engine as the rest of the plug-in sees it: it drives the signal model once per
// stereo sample, takes the sixteen user settings, and publishes gain, gate and loudness readings.
class TolvarineProcessor : private juce::Timer
{
public:
    // The user settings in routing order; each has one setter below.
    enum Setting
    {
        drive = 0,
        freezeGate,
        density,
        detail,
        lows,
        highs,
        tolvarineBass,
        gateToZero,
        lufsTarget,
        lufsDrive,
        dualMonoMode,
        musicMode,
        truePeak,
        outputGain,
        codec,
        monoBass,
        numSettings
    };

    TolvarineProcessor();
    ~TolvarineProcessor() override;

    // The model's delay for broadband programme, in samples at its design rate of 48 kHz: its delay
    // lines and the delay of its filters, measured to a fraction of a sample. At 48 kHz the plug-in
    // reports it rounded; at other rates it adds to the delay of the conversions.
    static constexpr double modelDelaySamples = 335.6;

    // At 48 kHz the model runs on the host's samples; at any other rate from 22.05 to 384 kHz the
    // stream is converted to 48 kHz and back around it. At a rate outside that range it does not
    // run: blocks pass untouched and nothing is measured.
    void prepare (const juce::dsp::ProcessSpec& spec);
    // Processes a stereo block in place and returns true. Before prepare, at a rate the model does
    // not run at, or for a block that is not stereo, it leaves the audio untouched and returns false.
    bool processBlock (juce::dsp::AudioBlock<float> block);

    // The delay of the processed audio at the prepared rate, in host samples: the model's delay
    // and that of the conversions, rounded to the nearest sample; 0 where the model does not run.
    int getLatencySamples() const noexcept { return latencySamples; }
    // Whether the model runs at the prepared rate, and whether it runs through the conversions.
    bool runsAtPreparedRate() const noexcept { return runsAtRate; }
    bool convertsRate() const noexcept { return rateConverter.isActive(); }
    // Samples the conversions have had to make up with silence since prepare (never, if sound).
    uint64_t getConversionShortfalls() const noexcept { return rateConverter.getShortfalls(); }

    void setDrive (float gain);
    void setFreezeGate (float gain);
    void setDensity (float fraction);
    void setDetail (float fraction);
    void setLows (float gain);
    void setHighs (float gain);
    void setTolvarineBass (float onOff);
    void setGateToZero (float onOff);
    void setLUFSTarget (float gain);
    void setLUFSDrive (float gain);
    void setDualMonoMode (float onOff);
    void setMusicMode (float onOff);
    void setTruePeak (float gain);
    void setOutputGain (float gain);
    void setCodec (int choice);
    void setMonoBass (bool onOff);

    // The value last handed to a setting (whether or not a block has applied it yet), and how many
    // times its setter has been called: what the processor sent, for diagnostics and tests.
    double getSetting (Setting which) const noexcept;
    uint32_t getSettingWrites (Setting which) const noexcept;

    float getBandGRLevel (int index);
    int getGateStatus (int index) const noexcept;
    float getSyncLevel() const noexcept { return syncLevelValue.load(); }
    float getShortTermLoudness() const noexcept { return shortTermReading.load(); }
    float getMaxShortTermLoudness() const noexcept { return maxShortTermReading.load(); }
    float getMomentaryLoudness() const noexcept { return momentaryReading.load(); }
    float getMaxMomentaryLoudness() const noexcept { return maxMomentaryReading.load(); }
    float getIntegratedLoudness() const noexcept { return integratedReading.load(); }

    // Asks for a loudness-meter reset; the audio thread carries it out before it measures its next
    // block, so the meter is never reset while a block is being measured.
    void resetLoudnessMeters();

    // How many loudness-meter resets have been asked for (by the editor or the timer).
    uint32_t getLoudnessResetRequests() const noexcept { return loudnessResetRequests.load(); }

    // How many times a non-finite model output made the engine start the model afresh.
    uint32_t getModelRestarts() const noexcept { return modelRestarts.load(); }

    // The signal model, read-only, for diagnostics and tests; not to be read while blocks run.
    const Tolvarine4_KW3q& getModel() const noexcept { return model; }

    // An input sample as the model takes it: 0 for one that is not finite, and limited to
    // +/-1000 (60 dB above full scale).
    static double sanitisedInput (float sample) noexcept;
    // A model gain in dB as the linear gain the meter FIFOs carry: 0 at or below -100 dB.
    static float meterGainFromDecibels (double gainDb) noexcept;
    // The reading of a meter whose largest recent linear gain is magnitude: dB, floor -36.
    static float readingFromMeterGain (float magnitude) noexcept;

    bool isPrepared() const noexcept { return prepared.get(); }

    // The timer's period and the number of ticks after which the loudness measurement restarts.
    static constexpr int timerPeriodMs = 60000;
    static constexpr int tickLimit = 12;

    // Loudness readings per second asked of the meter: 10 ms bins, fine enough for the maximum
    // momentary loudness of a short burst to be caught wherever the burst starts.
    static constexpr int loudnessReadingsPerSecond = 100;

    // Runs one tick of the periodic loudness reset; the timer calls it once a minute.
    void timerCallback() override;

private:
    void storeSetting (Setting which, double value) noexcept;
    void storeClamped (Setting which, double value, double lowest, double highest) noexcept;
    void applyPendingSettings() noexcept;
    void processChunk (juce::dsp::AudioBlock<float> block) noexcept;
    void measureLoudness (const juce::dsp::AudioBlock<float>& processed) noexcept;

    Tolvarine4_KW3q model;
    juce::dsp::ProcessSpec processSpec { 0.0, 0, 0 };
    RateConverter rateConverter;
    bool runsAtRate = false;
    int latencySamples = 0;
    int maximumHostBlock = 0;

    juce::OwnedArray<Utility::Fifo> gainFifos;
    juce::OwnedArray<juce::AudioBuffer<float>> pushBuffers;
    juce::OwnedArray<juce::AudioBuffer<float>> pullBuffers;
    int pullSize = 128;

    std::array<std::atomic<int>, 5> gateStatus {};
    std::atomic<float> syncLevelValue { 0.0f };
    juce::Atomic<bool> prepared { false };
    int numMeters = 6;

    Ebu128LoudnessMeter loudnessMeter;
    juce::AudioBuffer<float> meterBuffer;

    // The latest conversion of each meter's gain, reused while the gain holds still.
    double lastGainDb[6] { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    float lastMeterGain[6] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    std::atomic<float> shortTermReading { -61.0f };
    std::atomic<float> maxShortTermReading { -61.0f };
    std::atomic<float> momentaryReading { -61.0f };
    std::atomic<float> maxMomentaryReading { -61.0f };
    std::atomic<float> integratedReading { -61.0f };

    int tickCount = 0;

    // Settings written from any thread wait here until the audio thread applies them, whole and
    // in routing order, between two model steps.
    std::array<std::atomic<double>, numSettings> pendingSettings {};
    std::array<std::atomic<uint32_t>, numSettings> settingWrites {};
    std::atomic<uint32_t> pendingSettingsMask { 0 };
    std::atomic<bool> loudnessResetRequested { false };
    std::atomic<uint32_t> loudnessResetRequests { 0 };
    std::atomic<uint32_t> modelRestarts { 0 };

    // Keeps the meter readers away from the FIFOs while prepare rebuilds them. Only prepare and
    // the readers take it, never the audio thread.
    juce::CriticalSection readerLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvarineProcessor)
};

#pragma once

#include <JuceHeader.h>

#include <vector>

// One second-order recursive section (biquad) in direct form II, run in double precision on float
// audio, with its own state per channel. It is defined by its coefficients at 48 kHz; at any other
// sample rate it re-derives them from the analog prototype (high, band and low gains, Q and the
// prewarped frequency) that it extracts from the 48 kHz set, so one table serves every rate.
class SecondOrderIIRFilter
{
public:
    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };

    // The coefficients at 48 kHz of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    SecondOrderIIRFilter (double b0at48k, double b1at48k, double b2at48k, double a1at48k, double a2at48k);
    virtual ~SecondOrderIIRFilter();

    // Sizes and zeroes the state for that many channels and sets the coefficients for the rate.
    // Allocates: never call it while audio is being filtered.
    virtual void prepareToPlay (double sampleRate, int numberOfChannels);
    virtual void releaseResources();

    // Clears the state of every channel; allocates nothing.
    void reset() noexcept;

    // Filters the buffer in place. Channels beyond the prepared ones pass unchanged.
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept;
    void process (float* const* channelData, int numChannelsToProcess, int numSamples) noexcept;

    Coefficients getCoefficients() const noexcept { return active; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    const Coefficients at48k;
    Coefficients active;

    // The analog prototype behind the 48 kHz set.
    double Q = 0.0;
    double VH = 0.0;
    double VB = 0.0;
    double VL = 0.0;
    double arctanK = 0.0;

    int numChannels = 0;
    std::vector<double> z1;
    std::vector<double> z2;

    JUCE_LEAK_DETECTOR (SecondOrderIIRFilter)
};

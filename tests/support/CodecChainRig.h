#pragma once

// Runs the codec stage and the high-frequency limiter of the signal model on their own, with the
// model's records on the heap and the inputs the other stages would give them set by the test.

#include "Tolvarine5_V0_23Vun.h"

#include <cmath>
#include <memory>
#include <vector>

struct CodecChainRig
{
    std::unique_ptr<ModelTunables> p = std::make_unique<ModelTunables> (Tolvarine5_V0_23Vun_P);
    std::unique_ptr<ModelSignals> s = std::make_unique<ModelSignals>();
    std::unique_ptr<ModelStates> x = std::make_unique<ModelStates>();
    std::unique_ptr<ModelOutputs> y = std::make_unique<ModelOutputs>();

    // Settings and the inputs from later stages, applied before every step.
    double codec = 0.0;
    double monoBass = 0.0;
    double musicMode = 1.0;
    double highs = 1.0;
    double levellerGainTerm[2] {};

    CodecChainRig() { initialize(); }

    void initialize()
    {
        codecStageInit (*p, *s, *x, *y);
        hfLimiterInit (*p, *s, *x, *y);
    }

    // The codec stage alone, fed as the band stage would feed it.
    void stepCodec (double left, double right)
    {
        applySettings();
        s->bandStage.bandStageOut[0] = left;
        s->bandStage.bandStageOut[1] = right;
        codecStageStep (*p, *s, *x, *y);
        applyLevellerTerm();
        codecStageUpdate (*p, *s, *x, *y);
    }

    // The high-frequency limiter alone, fed as the codec stage would feed it for the rig's codec
    // setting (whole numbers 0 to 3).
    void stepLimiter (double left, double right)
    {
        applySettings();
        const auto choice = static_cast<int> (codec);
        const double emphasis[4] { 0.0, 2.0, 10.0, 15.0 };
        s->codecStage.codecIndex = codec;
        s->codecStage.emphasisGainDb = emphasis[choice];
        s->codecStage.codecStageOut[0] = left;
        s->codecStage.codecStageOut[1] = right;
        hfLimiterStep (*p, *s, *x, *y);
        hfLimiterUpdate (*p, *s, *x, *y);
    }

    // Both stages in model order.
    void stepChain (double left, double right)
    {
        applySettings();
        s->bandStage.bandStageOut[0] = left;
        s->bandStage.bandStageOut[1] = right;
        codecStageStep (*p, *s, *x, *y);
        hfLimiterStep (*p, *s, *x, *y);
        applyLevellerTerm();
        codecStageUpdate (*p, *s, *x, *y);
        hfLimiterUpdate (*p, *s, *x, *y);
    }

    // What the leveller takes from the chain: the de-emphasised signal for codec indices above
    // 0.5, the recombined bands otherwise.
    double chainOut (int channel) const
    {
        return s->codecStage.codecIndex > 0.5 ? s->hfLimiter.deEmphasisOut[channel]
                                              : s->hfLimiter.hfLimiterOut[channel];
    }

    const CodecStageSignals& codecSignals() const { return s->codecStage; }
    const HfLimiterSignals& limiterSignals() const { return s->hfLimiter; }
    CodecStageState& codecState() { return x->codecStage; }
    HfLimiterState& limiterState() { return x->hfLimiter; }

private:
    void applySettings()
    {
        s->modelGain = 1.0;
        s->codec = codec;
        s->musicMode = musicMode;
        s->highs = highs;
        s->inputStage.noiseValue = 0.0;
        y->limiterGainDb = monoBass; // where the model carries the monoBass tunable within a step
    }

    void applyLevellerTerm()
    {
        s->leveller.levellerGainTerm[0] = levellerGainTerm[0];
        s->leveller.levellerGainTerm[1] = levellerGainTerm[1];
    }
};

namespace CodecTestSignals
{
inline constexpr double fs = 48000.0;
inline constexpr double pi = 3.14159265358979323846;

inline double tone (double frequency, double amplitude, int n)
{
    return amplitude * std::sin (2.0 * pi * frequency * static_cast<double> (n) / fs);
}

// Amplitude of the component at a frequency over samples [start, start + length); the window must
// hold whole periods of every component of the signal.
inline double amplitudeAt (const std::vector<double>& signal, size_t start, size_t length, double frequency)
{
    double re = 0.0, im = 0.0;

    for (size_t n = 0; n < length; ++n)
    {
        const auto w = 2.0 * pi * frequency * static_cast<double> (n) / fs;
        re += signal[start + n] * std::cos (w);
        im -= signal[start + n] * std::sin (w);
    }

    return 2.0 * std::hypot (re, im) / static_cast<double> (length);
}
} // namespace CodecTestSignals

#include "DSP/TolvarineProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The engine's processBlock on stereo programme (tones and noise) at 48 kHz in blocks of 512, with
// denormals disabled as the processor runs it. Reports the time per stereo sample and how many
// times faster than real time the engine runs.
void engineProcessBlock (benchmark::State& state)
{
    TolvarineProcessor engine;
    engine.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });

    // Ten seconds of programme, looped.
    constexpr int programmeLength = 10 * 48000;
    juce::AudioBuffer<float> programme (2, programmeLength);
    std::mt19937 random (17);
    std::normal_distribution<float> noise (0.0f, 0.05f);

    for (int i = 0; i < programmeLength; ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        const auto tones = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                           + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * t);
        programme.setSample (0, i, static_cast<float> (tones) + noise (random));
        programme.setSample (1, i, static_cast<float> (0.8 * tones) + noise (random));
    }

    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        // The copy costs well under 1 % of the block; pausing the timer would cost more.
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, programme, c, position, blockSize);
        position = position + 2 * blockSize > programmeLength ? 0 : position + blockSize;

        engine.processBlock (juce::dsp::AudioBlock<float> (block));
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    // Elapsed time over samples, in ns; audio seconds over elapsed seconds.
    state.counters["ns_per_stereo_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

// The signal model alone, one step per stereo sample, for comparison with the engine around it;
// denormals disabled as the engine runs it.
void modelStep (benchmark::State& state)
{
    auto model = std::make_unique<Tolvarine4_KW3q>();
    model->initialize();
    auto& in = model->getInputs();
    std::uint32_t seed = 1;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            in.inLeft = static_cast<double> (seed >> 8) / 16777216.0 - 0.5;
            in.inRight = 0.5 * in.inLeft;
            model->step();
        }

        benchmark::DoNotOptimize (model->getOutputs().outLeft);
    }

    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_stereo_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (engineProcessBlock)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (modelStep)->Unit (benchmark::kMicrosecond)->UseRealTime();

int main (int argc, char** argv)
{
    // The engine's timer needs JUCE's message machinery.
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "DSP/TolvarineProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The engine's processBlock on stereo programme (tones and noise) at a host rate (the benchmark's
// argument, in Hz) in blocks of 512, with denormals disabled as the processor runs it. At 48 kHz
// the model runs on the host's samples; at other rates the engine converts to 48 kHz and back
// around it. Reports the time per stereo sample at the host's rate and how many times faster than
// real time the engine runs, and the time per second of audio, whose ratio to the 48 kHz figure is
// the cost of a rate relative to 48 kHz.
void engineProcessBlock (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    TolvarineProcessor engine;
    engine.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });

    // Ten seconds of programme, looped.
    const auto programmeLength = static_cast<int> (10 * rate);
    juce::AudioBuffer<float> programme (2, programmeLength);
    std::mt19937 random (17);
    std::normal_distribution<float> noise (0.0f, 0.05f);

    for (int i = 0; i < programmeLength; ++i)
    {
        const auto t = static_cast<double> (i) / rate;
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
    state.counters["realtime_factor"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
    // Elapsed seconds per second of audio: the cost to compare between rates.
    state.counters["cost_per_audio_second"] =
        benchmark::Counter (samples / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The conversions alone, with the model left out (its 48 kHz samples pass untouched), at a host
// rate in blocks of 512: what the engine adds at that rate to the model's own cost.
void rateConversion (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    RateConverter converter;
    converter.prepare (rate, blockSize);
    converter.setOutputCeiling (0.9);

    juce::AudioBuffer<float> noise (2, blockSize), block (2, blockSize);
    std::mt19937 random (17);
    std::normal_distribution<float> normal (0.0f, 0.1f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, normal (random));

    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        block.makeCopyOf (noise, true);
        converter.takeInput (block.getReadPointer (0), block.getReadPointer (1), blockSize);
        converter.giveOutput (block.getWritePointer (0), block.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_stereo_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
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

// On a shared machine the fastest of several repetitions is the steadiest figure to compare rates by:
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true.
BENCHMARK (engineProcessBlock)
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime()
    ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); })
    ->ArgName ("rate")
    ->Arg (48000)
    ->Arg (44100)
    ->Arg (88200)
    ->Arg (96000)
    ->Arg (176400)
    ->Arg (192000);
BENCHMARK (rateConversion)
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime()
    ->ArgName ("rate")
    ->Arg (44100)
    ->Arg (96000)
    ->Arg (192000);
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

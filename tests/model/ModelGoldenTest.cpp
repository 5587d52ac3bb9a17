#include "Tolvarine5_V0_23Vun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

// Golden outputs of the whole signal model. Each case runs the model on the same deterministic
// programme under one setting and folds every output sample and every meter output of every step
// (band, limiter and leveller gains, sync level, gate flags), byte for byte, into a 64-bit FNV-1a
// hash, which must equal the recorded one.
//
// The recorded hashes come from the model as it produces its results today. Work that only makes
// the model faster (leaner loops, work moved out of the per-sample path, inlining) must leave every
// one of them unchanged: the output is then bit-identical. A failure names the hash it computed.
// Record a new value only for a deliberate change of what the model computes, after checking the
// new behaviour with the stage tests, and say so in the commit message. The same compiler flags
// give the same hashes; they do not depend on optimisation level, as the model is built without
// fast-math and without fused multiply-add.

namespace
{
constexpr double rate = 48000.0;
constexpr int programmeSteps = 168000; // 3.5 s
const double pi = std::acos (-1.0);

// Uniform noise in [-1, 1) from a 32-bit linear congruential generator: the same on every machine.
struct Noise
{
    std::uint32_t seed;

    double next() noexcept
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double> (seed >> 8) / 8388608.0 - 1.0;
    }
};

double tone (double frequency, int n, double phase = 0.0)
{
    return std::sin (2.0 * pi * frequency * static_cast<double> (n) / rate + phase);
}

// The programme, one stereo sample per step:
//   0.00 - 0.25 s  digital silence;
//   0.25 - 1.00 s  music-like mix: noise and tones from 55 Hz to 16.5 kHz, different per channel;
//   1.00 - 1.75 s  bursts: 30 ms of tones, noise or loud high tones every 100 ms, the level rising
//                  burst by burst;
//   1.75 - 2.75 s  a loud passage beyond full scale (100 Hz square, 9 kHz tone, noise) that drives
//                  the clippers and the limiters, mono in its first half and anti-phase after;
//   2.75 - 3.50 s  digital silence again, for the releases and the freeze gate.
struct Programme
{
    Noise noiseLeft { 11u }, noiseRight { 29u };

    void sample (int n, double& left, double& right)
    {
        const auto t = static_cast<double> (n) / rate;
        const auto nl = noiseLeft.next();
        const auto nr = noiseRight.next();

        if (t < 0.25 || t >= 2.75)
        {
            left = right = 0.0;
        }
        else if (t < 1.0)
        {
            left = 0.3 * tone (55.0, n) + 0.1 * tone (440.0, n) + 0.05 * tone (3100.0, n) + 0.02 * tone (11000.0, n)
                   + 0.05 * nl;
            right = 0.25 * tone (55.0, n, 0.5) + 0.12 * tone (660.0, n) + 0.03 * tone (16500.0, n) + 0.05 * nr;
        }
        else if (t < 1.75)
        {
            const auto burst = static_cast<int> ((t - 1.0) / 0.1);
            const auto within = t - 1.0 - 0.1 * burst;
            const auto level = 0.05 * (burst + 1);

            if (within < 0.03 && burst % 3 == 0)
            {
                left = level * tone (1000.0, n);
                right = level * tone (1500.0, n);
            }
            else if (within < 0.03 && burst % 3 == 1)
            {
                left = level * nl;
                right = level * nr;
            }
            else if (within < 0.03)
            {
                // Hot high-frequency bursts, for the high-frequency limiters.
                left = 10.0 * level * tone (8000.0, n);
                right = 10.0 * level * tone (13000.0, n);
            }
            else
            {
                left = right = 0.0;
            }
        }
        else
        {
            const auto square = tone (100.0, n) >= 0.0 ? 1.5 : -1.5;
            const auto mono = square + 0.8 * tone (9000.0, n) + 0.3 * nl;
            left = mono;
            right = t < 2.25 ? mono : -mono + 0.3 * nr;
        }
    }
};

struct Fnv1a
{
    std::uint64_t value = 14695981039346656037ull;

    void add (const void* data, std::size_t size) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (std::size_t i = 0; i < size; ++i)
        {
            value ^= bytes[i];
            value *= 1099511628211ull;
        }
    }

    void add (double v) noexcept
    {
        unsigned char bytes[sizeof (double)];
        std::memcpy (bytes, &v, sizeof (double));
        add (bytes, sizeof (bytes));
    }
};

void addOutputs (Fnv1a& hash, const ModelOutputs& y)
{
    hash.add (y.outLeft);
    hash.add (y.outRight);

    for (const auto g : y.bandGainDb)
        hash.add (g);

    hash.add (y.limiterGainDb);
    hash.add (y.levellerGainDb);
    hash.add (y.syncLevel);
    hash.add (y.gateFlags, sizeof (y.gateFlags));
}

// Gains in the units of the tunables (linear), as the engine sends them.
constexpr double plus6Db = 1.9952623149688795;
constexpr double minus6Db = 0.5011872336272722;

struct GoldenCase
{
    const char* name;
    void (*settings) (ModelTunables&);
    // Called before every step: changes settings during the run, or restarts the model.
    void (*automation) (Tolvarine4_KW3q&, int step);
    std::uint64_t expected;
};

void noSettings (ModelTunables&) {}
void noAutomation (Tolvarine4_KW3q&, int) {}

// Several settings move while programme plays, each at its own time, and some move back.
struct Change
{
    int step;
    double ModelTunables::*tunable;
    double value;
};

const Change automationChanges[] {
    { 20000, &ModelTunables::codec, 2.0 },         { 30000, &ModelTunables::lows, plus6Db },
    { 40000, &ModelTunables::highs, minus6Db },    { 50000, &ModelTunables::detail, 1.0 },
    { 60000, &ModelTunables::tolvarineBass, 1.0 }, { 70000, &ModelTunables::musicMode, 0.0 },
    { 80000, &ModelTunables::codec, 3.0 },         { 90000, &ModelTunables::drive, 1.0 },
    { 100000, &ModelTunables::monoBass, 0.0 },     { 110000, &ModelTunables::dualMonoMode, 1.0 },
    { 120000, &ModelTunables::gateToZero, 0.0 },   { 130000, &ModelTunables::codec, 0.0 },
    { 140000, &ModelTunables::dualMonoMode, 0.0 }, { 150000, &ModelTunables::density, 1.0 },
};

void automate (Tolvarine4_KW3q& model, int n)
{
    for (const auto& change : automationChanges)
        if (change.step == n)
            model.getParameters().*change.tunable = change.value;
}

// initialize again (as a host's prepare does), then a restart (as after a non-finite output).
void reinitialise (Tolvarine4_KW3q& model, int n)
{
    if (n == 60000)
        model.initialize();
    else if (n == 100000)
        model.restart();
}

const GoldenCase goldenCases[] {
    { "Defaults", noSettings, noAutomation, 0xecc4a128e07791ecull },
    { "Codec1", [] (ModelTunables& p) { p.codec = 1.0; }, noAutomation, 0x0ac30bcf71d36f33ull },
    { "Codec2", [] (ModelTunables& p) { p.codec = 2.0; }, noAutomation, 0x98477db113f12654ull },
    { "Codec3", [] (ModelTunables& p) { p.codec = 3.0; }, noAutomation, 0x240a85713bd53aaeull },
    { "MonoBassOff", [] (ModelTunables& p) { p.monoBass = 0.0; }, noAutomation, 0x191b71acc4ff262bull },
    { "DualMono", [] (ModelTunables& p) { p.dualMonoMode = 1.0; }, noAutomation, 0x7d2795ce33fd4097ull },
    { "SpeechMode", [] (ModelTunables& p) { p.musicMode = 0.0; }, noAutomation, 0xed299c1b33733235ull },
    { "GateToZeroOff", [] (ModelTunables& p) { p.gateToZero = 0.0; }, noAutomation, 0x00c6951096ec6498ull },
    { "DriveLowest", [] (ModelTunables& p) { p.drive = 1.0; }, noAutomation, 0xafd7b1e34eab48d5ull },
    { "DriveHighest", [] (ModelTunables& p) { p.drive = 56.23413251903491; }, noAutomation, 0x3270b9c598df90fdull },
    { "Detail0", [] (ModelTunables& p) { p.detail = 0.0; }, noAutomation, 0x60aba21d99139fdcull },
    { "Detail100", [] (ModelTunables& p) { p.detail = 1.0; }, noAutomation, 0x4d591248bfa7d89aull },
    { "LowsPlus6", [] (ModelTunables& p) { p.lows = plus6Db; }, noAutomation, 0xb515e784336b0877ull },
    { "LowsMinus6", [] (ModelTunables& p) { p.lows = minus6Db; }, noAutomation, 0x1ac185ffd81e492full },
    { "HighsPlus6", [] (ModelTunables& p) { p.highs = plus6Db; }, noAutomation, 0xaad843f5063e784cull },
    { "HighsMinus6", [] (ModelTunables& p) { p.highs = minus6Db; }, noAutomation, 0xafc3df4032f8a955ull },
    { "HighFrequencyLimiting",
      [] (ModelTunables& p)
      {
          p.codec = 3.0;
          p.drive = 56.23413251903491;
          p.highs = plus6Db;
      },
      noAutomation, 0x2cd34225594322f4ull },
    { "BassEnhancer", [] (ModelTunables& p) { p.tolvarineBass = 1.0; }, noAutomation, 0x211ca2dfa25e738full },
    { "HotAndDense",
      [] (ModelTunables& p)
      {
          p.density = 1.0;
          p.lufsDrive = 1.7782794100389228; // +5 dB
          p.lufsTarget = 0.3981071705534972; // -8 dB
          p.truePeak = 0.7079457843841379; // -3 dB
          p.freezeGate = 0.001; // -60 dB
          p.outputGain = minus6Db;
      },
      noAutomation, 0x8a4c40bd8c736f5bull },
    { "QuietAndSparse",
      [] (ModelTunables& p)
      {
          p.density = 0.0;
          p.lufsDrive = 0.5623413251903491; // -5 dB
          p.lufsTarget = 0.03162277660168379; // -30 dB
          p.freezeGate = 1.0;
      },
      noAutomation, 0x76847923259d8ed6ull },
    { "Automation", noSettings, automate, 0xd77b91e15607251aull },
    { "Reinitialised", noSettings, reinitialise, 0x119b936ef1351a1bull },
};

std::uint64_t runCase (const GoldenCase& c)
{
    auto model = std::make_unique<Tolvarine4_KW3q>();
    c.settings (model->getParameters());
    model->initialize();

    Programme programme;
    Fnv1a hash;
    auto& in = model->getInputs();

    for (int n = 0; n < programmeSteps; ++n)
    {
        c.automation (*model, n);
        programme.sample (n, in.inLeft, in.inRight);
        model->step();
        addOutputs (hash, model->getOutputs());
    }

    return hash.value;
}

std::string hex (std::uint64_t v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "0x%016llxull", static_cast<unsigned long long> (v));
    return text;
}

void PrintTo (const GoldenCase& c, std::ostream* os) { *os << c.name; }

class ModelGolden : public ::testing::TestWithParam<GoldenCase>
{
};
} // namespace

TEST_P (ModelGolden, OutputsAndMetersAreBitIdentical)
{
    const auto& c = GetParam();
    const auto computed = runCase (c);
    EXPECT_EQ (hex (computed), hex (c.expected)) << "case " << c.name << " computed " << hex (computed);
}

INSTANTIATE_TEST_SUITE_P (Cases, ModelGolden, ::testing::ValuesIn (goldenCases),
                          [] (const ::testing::TestParamInfo<GoldenCase>& param) { return param.param.name; });

#include "ProgrammeGenerator.h"

#include <array>
#include <cmath>
#include <vector>

namespace dzhost
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double sectionSeconds = 2.5;
constexpr double edgeFadeSeconds = 0.03;

// A small generator with a fixed seed, so that every run writes the same programme.
class Random
{
public:
    explicit Random (juce::uint64 seed) : state (seed) {}

    // Uniform in [0, 1).
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double> (state >> 11) * (1.0 / 9007199254740992.0);
    }

    double bipolar() { return 2.0 * next() - 1.0; }

private:
    juce::uint64 state;
};

// White noise through a set of first-order filters whose sum falls at about 3 dB per octave.
class PinkNoise
{
public:
    double next (double white)
    {
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const auto pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        return pink * 0.11;
    }

private:
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

// A band-pass biquad with 0 dB at its centre, in transposed direct form II.
class Resonator
{
public:
    void set (double frequency, double q, double sampleRate)
    {
        const auto w = twoPi * juce::jmin (frequency, 0.45 * sampleRate) / sampleRate;
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const auto y = b0 * x + s1;
        s1 = -a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

private:
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
};

double midiToHertz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

//==============================================================================
// A talker: voiced syllables on five vowels and the odd fricative, grouped into phrases.
class Speech
{
public:
    Speech (double rate, juce::uint64 seed) : sampleRate (rate), random (seed) {}

    double next (double time)
    {
        while (time >= syllableEnd + gap)
            startSyllable (syllableEnd + gap);

        double envelope = 0.0;

        if (time >= syllableStart && time < syllableEnd)
        {
            const auto position = (time - syllableStart) / (syllableEnd - syllableStart);
            envelope = std::pow (std::sin (juce::MathConstants<double>::pi * position), 2.0);
        }

        // Intonation: a slow rise and fall of the pitch over each phrase, falling towards its end.
        const auto f0 = 120.0 * (1.0 + 0.12 * std::sin (twoPi * 0.6 * time)) * (1.0 - 0.1 * phrasePosition);
        phase += f0 / sampleRate;
        phase -= std::floor (phase);

        double voice = 0.0;
        const auto harmonics = juce::jmin (30, static_cast<int> (0.45 * sampleRate / f0));

        for (int k = 1; k <= harmonics; ++k)
            voice += std::sin (twoPi * k * phase) / k;

        const auto noise = random.bipolar();
        double sample = 0.0;

        if (fricative)
            sample = 0.5 * hiss.process (noise);
        else
            sample = 2.6
                         * (formants[0].process (voice) + 0.6 * formants[1].process (voice)
                            + 0.3 * formants[2].process (voice))
                     + 0.02 * noise;

        return envelope * sample;
    }

private:
    double sampleRate;
    Random random;
    std::array<Resonator, 3> formants;
    Resonator hiss;
    double phase = 0.0;
    double syllableStart = 0.0, syllableEnd = 0.0, gap = 0.0;
    int syllablesLeftInPhrase = 0;
    double phrasePosition = 0.0;
    bool fricative = false;

    void startSyllable (double start)
    {
        static constexpr std::array<std::array<double, 3>, 5> vowels {
            { { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 }, { 570, 840, 2410 }, { 440, 1020, 2240 } }
        };

        if (syllablesLeftInPhrase <= 0)
        {
            syllablesLeftInPhrase = 4 + static_cast<int> (random.next() * 5.0);
            start += 0.25 + 0.2 * random.next(); // a breath between phrases
            phrasePosition = 0.0;
        }

        --syllablesLeftInPhrase;
        phrasePosition = juce::jmin (1.0, phrasePosition + 0.2);

        syllableStart = start;
        syllableEnd = start + 0.12 + 0.14 * random.next();
        gap = 0.03 + 0.06 * random.next();
        fricative = random.next() < 0.2;

        const auto& vowel = vowels[static_cast<size_t> (random.next() * 5.0)];

        for (size_t i = 0; i < formants.size(); ++i)
            formants[i].set (vowel[i] * (0.95 + 0.1 * random.next()), 8.0 + 4.0 * static_cast<double> (i), sampleRate);

        hiss.set (4500.0 + 1500.0 * random.next(), 1.5, sampleRate);
    }
};

//==============================================================================
// A band at 120 beats per minute: plucked triads over a four-chord turn, bass, kick, snare and
// noise hats. `dense` adds hats on every sixteenth, as in a louder chorus.
class Music
{
public:
    Music (double rate, juce::uint64 seed) : sampleRate (rate), random (seed)
    {
        hatFilter.set (8000.0, 0.8, rate);
        snareFilter.set (1800.0, 0.7, rate);
    }

    std::array<double, 2> next (double time, bool dense)
    {
        static constexpr std::array<int, 4> roots { 48, 45, 41, 43 }; // C, A, F, G
        static constexpr std::array<int, 4> thirds { 4, 3, 4, 4 }; // major, minor, major, major
        static constexpr double beat = 0.5;

        const auto beatIndex = static_cast<int> (std::floor (time / beat));
        const auto sinceBeat = time - beatIndex * beat;
        const auto chord = static_cast<size_t> ((beatIndex / 2) % 4);
        const auto root = roots[chord];

        std::array<double, 2> out { 0.0, 0.0 };

        // Plucked triad an octave above the root, struck on every beat.
        const std::array<int, 3> notes { root + 12, root + 12 + thirds[chord], root + 19 };
        const auto pluck = (1.0 - std::exp (-sinceBeat / 0.004)) * std::exp (-sinceBeat / 0.45);

        for (size_t v = 0; v < notes.size(); ++v)
        {
            const auto f = midiToHertz (notes[v]);
            double tone = 0.0;

            for (int k = 1; k <= 5; ++k)
                if (f * k < 0.45 * sampleRate)
                    tone += std::sin (twoPi * f * k * time) / std::pow (static_cast<double> (k), 1.3);

            const auto pan = 0.25 + 0.25 * static_cast<double> (v); // left of centre to right of centre
            out[0] += 0.16 * pluck * tone * std::cos (pan * juce::MathConstants<double>::halfPi);
            out[1] += 0.16 * pluck * tone * std::sin (pan * juce::MathConstants<double>::halfPi);
        }

        // Bass on the root, centre.
        const auto bass = 0.35 * std::exp (-sinceBeat / 0.3) * std::sin (twoPi * midiToHertz (root - 12) * time);

        // Kick on every beat: a falling sine.
        const auto kickPitch = 50.0 + 90.0 * std::exp (-sinceBeat / 0.03);
        kickPhase += kickPitch / sampleRate;
        kickPhase -= std::floor (kickPhase);
        const auto kick = 0.5 * std::exp (-sinceBeat / 0.12) * std::sin (twoPi * kickPhase);

        // Snare on beats two and four.
        const auto white = random.bipolar();
        double snare = 0.0;

        if (beatIndex % 2 == 1)
            snare = std::exp (-sinceBeat / 0.07)
                    * (0.35 * snareFilter.process (white) + 0.1 * std::sin (twoPi * 190.0 * sinceBeat));
        else
            snareFilter.process (0.0);

        // Hats on the eighths (sixteenths when dense), right of centre.
        const auto hatInterval = dense ? beat / 4.0 : beat / 2.0;
        const auto sinceHat = time - std::floor (time / hatInterval) * hatInterval;
        const auto hat = 0.5 * std::exp (-sinceHat / 0.025) * hatFilter.process (pink.next (white) * 4.0);

        out[0] += bass + kick + 0.8 * snare + 0.3 * hat;
        out[1] += bass + kick + 0.8 * snare + 0.7 * hat;
        return out;
    }

private:
    double sampleRate;
    Random random;
    PinkNoise pink;
    Resonator hatFilter, snareFilter;
    double kickPhase = 0.0;
};

// The level of each passage of a four-passage cycle, in dB, and whether it is speech.
struct Passage
{
    bool speech;
    double gainDecibels;
    bool dense;
};

constexpr std::array<Passage, 4> passages {
    { { true, 0.0, false }, { false, -2.0, false }, { true, -10.0, false }, { false, 2.0, true } }
};
} // namespace

juce::AudioBuffer<float> generateProgramme (const ProgrammeSpec& spec)
{
    const auto length = static_cast<int> (std::llround (spec.seconds * spec.sampleRate));
    std::vector<std::array<double, 2>> stereo (static_cast<size_t> (length));

    Speech speech (spec.sampleRate, 0x5eed0001u);
    Music music (spec.sampleRate, 0x5eed0002u);

    for (int n = 0; n < length; ++n)
    {
        const auto time = n / spec.sampleRate;
        const auto section = static_cast<int> (std::floor (time / sectionSeconds));
        const auto& passage = passages[static_cast<size_t> (section % static_cast<int> (passages.size()))];

        // Short fades at the edges of every passage and of the programme keep the cuts click-free.
        const auto intoSection = time - section * sectionSeconds;
        const auto toEdge = juce::jmin (intoSection, sectionSeconds - intoSection, spec.seconds - time);
        const auto fade =
            toEdge >= edgeFadeSeconds
                ? 1.0
                : std::pow (std::sin (juce::MathConstants<double>::halfPi * toEdge / edgeFadeSeconds), 2.0);
        const auto gain = fade * juce::Decibels::decibelsToGain (passage.gainDecibels);

        // Both sources run all the time, so that their phrases and bars carry on across passages.
        const auto talk = speech.next (time);
        const auto band = music.next (time, passage.dense);

        auto& frame = stereo[static_cast<size_t> (n)];

        if (passage.speech)
            frame = { gain * talk, gain * talk };
        else
            frame = { gain * band[0], gain * band[1] };
    }

    juce::AudioBuffer<float> programme (juce::jmax (1, spec.channels), length);
    double peak = 0.0;

    for (int ch = 0; ch < programme.getNumChannels(); ++ch)
    {
        for (int n = 0; n < length; ++n)
        {
            const auto& frame = stereo[static_cast<size_t> (n)];
            const auto value = spec.channels == 1 ? 0.5 * (frame[0] + frame[1]) : frame[static_cast<size_t> (ch % 2)];
            peak = juce::jmax (peak, std::abs (value));
        }
    }

    const auto scale = peak > 0.0 ? juce::Decibels::decibelsToGain (programmePeakDecibels) / peak : 0.0;

    for (int ch = 0; ch < programme.getNumChannels(); ++ch)
    {
        auto* samples = programme.getWritePointer (ch);

        for (int n = 0; n < length; ++n)
        {
            const auto& frame = stereo[static_cast<size_t> (n)];
            const auto value = spec.channels == 1 ? 0.5 * (frame[0] + frame[1]) : frame[static_cast<size_t> (ch % 2)];
            samples[n] = static_cast<float> (value * scale);
        }
    }

    return programme;
}
} // namespace dzhost

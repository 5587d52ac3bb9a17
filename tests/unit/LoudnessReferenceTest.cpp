#include "LoudnessTestSignals.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <memory>

// Cross-checks against an independent implementation of the same recommendation, Debian's
// libebur128, fed the same samples.

using namespace LoudnessTestSignals;

namespace
{
struct ReferenceMeter
{
    ReferenceMeter (int numChannels, double sampleRate)
        : state (ebur128_init (static_cast<unsigned> (numChannels), static_cast<unsigned long> (sampleRate),
                               EBUR128_MODE_S | EBUR128_MODE_I),
                 [] (ebur128_state* s) { ebur128_destroy (&s); })
        , channels (numChannels)
    {
    }

    void add (const juce::AudioBuffer<float>& signal, int start, int length)
    {
        interleaved.resize (static_cast<size_t> (length * channels));

        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[static_cast<size_t> (i * channels + ch)] = signal.getSample (ch, start + i);

        ebur128_add_frames_float (state.get(), interleaved.data(), static_cast<size_t> (length));
    }

    double momentary() const { return read (ebur128_loudness_momentary); }
    double shortTerm() const { return read (ebur128_loudness_shortterm); }
    double integrated() const { return read (ebur128_loudness_global); }

private:
    double read (int (*reading) (ebur128_state*, double*)) const
    {
        double value = 0.0;
        EXPECT_EQ (reading (state.get(), &value), EBUR128_SUCCESS);
        return value;
    }

    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state;
    int channels;
    std::vector<float> interleaved;
};

struct Comparison
{
    double worstMomentary = 0.0;
    double worstShortTerm = 0.0;
    double highestReferenceMomentary = -1000.0;
    int momentaryCompared = 0;
    int shortTermCompared = 0;
};

// Feeds both meters bin by bin; compares momentary loudness at every bin boundary and short-term
// loudness at every tenth (the reference computes it from scratch each time), wherever either
// meter reads above -70 LUFS.
Comparison compareBinByBin (Ebu128LoudnessMeter& meter, ReferenceMeter& reference,
                            const juce::AudioBuffer<float>& signal)
{
    Comparison result;
    const auto bin = meter.getSamplesPerBin();
    int bins = 0;

    for (int start = 0; start + bin <= signal.getNumSamples(); start += bin, ++bins)
    {
        measureRange (meter, signal, start, bin);
        reference.add (signal, start, bin);

        const auto referenceMomentary = reference.momentary();
        result.highestReferenceMomentary = juce::jmax (result.highestReferenceMomentary, referenceMomentary);

        if (juce::jmax (referenceMomentary, static_cast<double> (meter.getMomentaryLoudness())) > -70.0)
        {
            result.worstMomentary =
                juce::jmax (result.worstMomentary, std::abs (meter.getMomentaryLoudness() - referenceMomentary));
            ++result.momentaryCompared;
        }

        if (bins % 10 == 9)
        {
            const auto referenceShortTerm = reference.shortTerm();

            if (juce::jmax (referenceShortTerm, static_cast<double> (meter.getShortTermLoudness())) > -70.0)
            {
                result.worstShortTerm =
                    juce::jmax (result.worstShortTerm, std::abs (meter.getShortTermLoudness() - referenceShortTerm));
                ++result.shortTermCompared;
            }
        }
    }

    return result;
}

// About 32 s of stereo programme, 26 s of it above -60 LUFS: noise, tones across the band,
// level steps and silent gaps.
juce::AudioBuffer<float> makeProgramme (double rate)
{
    std::mt19937 random (3341);
    juce::AudioBuffer<float> signal (2, secondsToSamples (32.0, rate));
    signal.clear();

    const auto at = [rate] (double seconds) { return secondsToSamples (seconds, rate); };

    addNoise (signal, 0, at (0.0), at (4.0), -20.0, random);
    addNoise (signal, 1, at (0.0), at (4.0), -23.0, random);
    // gap 4.0 .. 5.5
    addTone (signal, 0, at (5.5), at (4.5), 100.0, rate, -18.0);
    addTone (signal, 1, at (5.5), at (4.5), 5000.0, rate, -24.0);

    const double steps[] = { -30.0, -15.0, -40.0, -25.0 };
    for (int i = 0; i < 4; ++i)
        for (int ch = 0; ch < 2; ++ch)
            addTone (signal, ch, at (10.0 + 1.5 * i), at (1.5), 1000.0, rate, steps[i]);

    // gap 16.0 .. 17.0
    addNoise (signal, 0, at (17.0), at (6.0), -30.0, random);
    addTone (signal, 1, at (17.0), at (6.0), 12000.0, rate, -35.0);
    addNoise (signal, 0, at (23.0), at (4.0), -50.0, random);
    addNoise (signal, 1, at (23.0), at (4.0), -50.0, random);
    addTone (signal, 0, at (27.0), at (1.0), 40.0, rate, -10.0);
    addTone (signal, 1, at (27.0), at (1.0), 40.0, rate, -10.0);
    // gap 28.0 .. 29.0, then a last burst of noise
    addNoise (signal, 0, at (29.0), at (3.0), -26.0, random);
    addNoise (signal, 1, at (29.0), at (3.0), -26.0, random);

    return signal;
}
} // namespace

class LoudnessAgainstReference : public ::testing::TestWithParam<double>
{
};

TEST_P (LoudnessAgainstReference, AgreesOnProgrammeWithGapsAndLevelChanges)
{
    const auto rate = GetParam();
    const auto programme = makeProgramme (rate);

    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (rate, 2, 512, 100);
    ReferenceMeter reference (2, rate);

    const auto result = compareBinByBin (meter, reference, programme);

    EXPECT_GT (result.momentaryCompared, 2500);
    EXPECT_GT (result.shortTermCompared, 250);
    EXPECT_LE (result.worstMomentary, 0.05);
    EXPECT_LE (result.worstShortTerm, 0.05);
    EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), result.highestReferenceMomentary, 0.05);
    EXPECT_NEAR (meter.getIntegratedLoudness(), reference.integrated(), 0.1);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, LoudnessAgainstReference, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const ::testing::TestParamInfo<double>& param)
                          { return std::to_string (static_cast<int> (param.param)) + "Hz"; });

// Quiet programme whose relative threshold lies below the absolute one: blocks between the two
// must not count. Here half the programme is at -72 LUFS, between the relative threshold (-75)
// and the absolute gate (-70); counting it would read more than 2 LU low.
TEST (LoudnessAgainstReferenceQuiet, AppliesTheAbsoluteGateBelowTheRelativeOne)
{
    const auto rate = 48000.0;
    const auto programme = makeToneSequence (
        { { 8.0, { -65.0, -65.0 } }, { 8.0, { -72.0, -72.0 } }, { 8.0, { -65.0, -65.0 } }, { 8.0, { -72.0, -72.0 } } },
        2, rate);

    Ebu128LoudnessMeter meter;
    meter.prepareToPlay (rate, 2, 512, 100);
    ReferenceMeter reference (2, rate);
    compareBinByBin (meter, reference, programme);

    // The blocks that straddle a change of level hold some of both levels and pull the reading a
    // little below -65; counting the -72 LUFS blocks would pull it to about -67.
    EXPECT_NEAR (meter.getIntegratedLoudness(), -65.0, 0.2);
    EXPECT_NEAR (meter.getIntegratedLoudness(), reference.integrated(), 0.1);
}

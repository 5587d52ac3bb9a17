#pragma once

#include "PluginProcessor.h"
#include "ScratchHome.h"

#include <JuceHeader.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

// Shared by the fuzz targets: a JUCE environment like a host's, a home folder the run may write
// in, and the checks every input must pass. A failed check aborts, which the fuzzer records as a
// crash with the input that caused it.

#define DZ_FUZZ_CHECK(condition, message)                                                                 \
    do                                                                                                    \
    {                                                                                                     \
        if (! (condition))                                                                                \
        {                                                                                                 \
            std::fprintf (stderr, "fuzz check failed: %s (%s, %s:%d)\n", message, #condition, __FILE__, __LINE__); \
            std::abort();                                                                                 \
        }                                                                                                 \
    } while (false)

namespace fuzz_support
{
// The message manager and JUCE's singletons, alive for the whole run as in a host. Never
// destroyed: the fuzzer ends the process from inside its loop.
inline void initialiseJuce()
{
    testing_support::keepOutOfTheRealHome ("DirevezuzU2vFuzzHome");
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
}

// Every parameter holds a finite value inside its range, whatever the state came from.
inline void checkParameters (DirevezuzU2vAudioProcessor& processor)
{
    for (int row = 0; row < numTvParams; ++row)
    {
        const auto* raw = processor.apvts.getRawParameterValue (tvParamIDs[static_cast<size_t> (row)]);
        DZ_FUZZ_CHECK (raw != nullptr, "parameter missing from the state");

        const auto value = raw->load();
        const auto& range = tvParamRanges[static_cast<size_t> (row)];
        DZ_FUZZ_CHECK (std::isfinite (value), "parameter value is not finite");
        DZ_FUZZ_CHECK (value >= range.start && value <= range.end, "parameter value outside its range");
    }

    DZ_FUZZ_CHECK (processor.apvts.state.hasType (IDs::DIREVEZUZU2v_PRESET), "state tree changed its type");
}

// The state the processor now holds is saved and read back, as a host does on the next load, into
// a second processor: every parameter comes back with the same value.
inline void checkStateSurvivesRoundTrip (DirevezuzU2vAudioProcessor& processor, DirevezuzU2vAudioProcessor& reloaded)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    DZ_FUZZ_CHECK (blob.getSize() > 8 && blob.getSize() < static_cast<size_t> (std::numeric_limits<int>::max()),
                   "state blob size");

    reloaded.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    for (const auto& id : tvParamIDs)
    {
        const auto before = processor.apvts.getRawParameterValue (id)->load();
        const auto after = reloaded.apvts.getRawParameterValue (id)->load();

        if (after != before)
            std::fprintf (stderr, "\"%s\" was %g and came back as %g\n", id.toRawUTF8(), (double) before, (double) after);

        DZ_FUZZ_CHECK (after == before, "a parameter changed in a save and reload");
    }
}

// One short block of programme through the prepared processor: the output stays finite.
inline void checkAudioStaysFinite (DirevezuzU2vAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * std::sin (0.05f * static_cast<float> (i + 17 * ch)));

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            DZ_FUZZ_CHECK (std::isfinite (buffer.getSample (ch, i)), "output sample is not finite");
}

} // namespace fuzz_support

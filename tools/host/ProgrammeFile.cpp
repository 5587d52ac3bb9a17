/*
 * Opens an audio file with the framework's basic formats. It rejects, with a HostError naming the
 * file, anything that is missing, unreadable, not mono or stereo, or without a positive sample
 * rate, so callers can rely on those properties.
 */
#include "ProgrammeFile.h"

#include "HostError.h"

namespace dzhost
{
std::unique_ptr<juce::AudioFormatReader> openProgrammeFile (const juce::File& file)
{
    if (! file.existsAsFile())
        throw HostError ("input file not found: " + file.getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        throw HostError ("cannot read " + file.getFullPathName() + " as a WAV or AIFF file");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw HostError (file.getFullPathName() + " has " + juce::String (reader->numChannels)
                         + " channels; only mono and stereo files are processed");

    if (reader->sampleRate <= 0.0)
        throw HostError (file.getFullPathName() + " has no valid sample rate");

    return reader;
}
} // namespace dzhost

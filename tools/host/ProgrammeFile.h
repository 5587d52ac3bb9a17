#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace dzhost
{
// Opens a mono or stereo WAV or AIFF file for playing through the plug-in. Throws HostError with
// the reason when the file is missing, unreadable, has another channel count or no sample rate.
std::unique_ptr<juce::AudioFormatReader> openProgrammeFile (const juce::File& file);
} // namespace dzhost

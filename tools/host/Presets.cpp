/*
 * Finds preset documents either as files, with paths relative to the working directory, or among
 * the factory presets embedded as named resources. Each one is checked with the plug-in's own
 * state parser, and its root tag must mark a preset of this plug-in. componentStateFromPreset then
 * wraps an accepted document in the framework's binary XML form, to be loaded as a component
 * state.
 */
#include "Presets.h"

#include "HostError.h"
#include "Utilities/StateXml.h"

#include <HostPresets.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace dzhost
{
namespace
{
const juce::String presetExtension { ".tprst" };
const juce::String presetRootTag { "DIREVEZUZU2v_PRESET" };

// A preset is about a kilobyte; a file far larger is not one and is not read.
constexpr juce::int64 maxPresetBytes = 1 << 20;

juce::String factoryPresetText (const juce::String& name)
{
    for (int i = 0; i < HostPresets::namedResourceListSize; ++i)
    {
        // Matching is on the whole resource file name, so a name given with the extension, such as
        // "Warm.tprst", finds nothing.
        if (juce::String (HostPresets::originalFilenames[i]) != name + presetExtension)
            continue;

        int size = 0;
        const auto* data = HostPresets::getNamedResource (HostPresets::namedResourceList[i], size);
        return juce::String::fromUTF8 (data, size);
    }

    // An empty text is how readPresetDocument tells that no factory preset has this name.
    return {};
}

void checkIsPreset (const juce::String& document, const juce::String& source)
{
    // The same guarded reader the plug-in uses, so the tool refuses what the plug-in would.
    const auto xml = Utility::parseStateXml (document);

    if (xml == nullptr || xml->getTagName() != presetRootTag)
        throw HostError (source + " is not a preset of this plug-in");
}
} // namespace

juce::StringArray factoryPresetNames()
{
    juce::StringArray names;

    for (int i = 0; i < HostPresets::namedResourceListSize; ++i)
    {
        const juce::String file (HostPresets::originalFilenames[i]);

        if (file.endsWith (presetExtension))
            names.add (file.dropLastCharacters (presetExtension.length()));
    }

    // The sort is case-sensitive, so names starting in capitals come before those starting in
    // lower case.
    names.sort (false);
    return names;
}

juce::String readPresetDocument (const juce::String& nameOrPath)
{
    // A file on disk takes precedence over a factory preset of the same name.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);

    if (file.existsAsFile())
    {
        // The size is checked before loading, so an oversized file is never read into memory.
        if (file.getSize() > maxPresetBytes)
            throw HostError (file.getFullPathName() + " is too large to be a preset");

        const auto document = file.loadFileAsString();
        checkIsPreset (document, file.getFullPathName());
        return document;
    }

    const auto document = factoryPresetText (nameOrPath);

    // An embedded preset whose text is empty is reported the same way as a missing one.
    if (document.isEmpty())
        throw HostError ("no preset file and no factory preset named \"" + nameOrPath + "\"; the factory presets are "
                         + factoryPresetNames().joinIntoString (", "));

    checkIsPreset (document, "factory preset " + nameOrPath);
    return document;
}

juce::MemoryBlock componentStateFromPreset (const juce::String& document)
{
    const auto xml = Utility::parseStateXml (document);
    // The document is expected to have passed checkIsPreset already. In a release build, one that
    // does not parse yields an empty block instead of throwing.
    jassert (xml != nullptr);

    juce::MemoryBlock blob;

    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    return blob;
}
} // namespace dzhost

/*
 * Converts between the state JUCE's VST 3 host keeps and the component's raw state;
 * componentStateFromHostState undoes hostStateFromComponentState. The host state is a binary-XML
 * document whose IComponent child holds the component's state in base64. readXmlStateBlob splits a
 * component state in the binary XML form into its XML text and a count of the bytes after it.
 */
#include "StateBlob.h"

#include "HostError.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace dzhost
{
namespace
{
const char* const rootTag = "VST3PluginState";
const char* const componentTag = "IComponent";
} // namespace

juce::MemoryBlock componentStateFromHostState (const juce::MemoryBlock& hostState)
{
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));

    if (xml == nullptr || ! xml->hasTagName (rootTag))
        throw HostError ("the host returned no plug-in state");

    const auto* component = xml->getChildByName (componentTag);

    if (component == nullptr)
        throw HostError ("the plug-in wrote no component state");

    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (component->getAllSubText()))
        throw HostError ("the host's copy of the component state is damaged");

    return state;
}

juce::MemoryBlock hostStateFromComponentState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement xml (rootTag);
    xml.createNewChildElement (componentTag)->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    return hostState;
}

std::optional<XmlStateBlob> readXmlStateBlob (const juce::MemoryBlock& blob)
{
    constexpr size_t headerBytes = 8;
    const auto size = blob.getSize();

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    if (size <= headerBytes || std::memcmp (bytes, "VC2!", 4) != 0)
        return std::nullopt;

    // The length is read from bytes 4 to 7 and must fit in what follows the header: for a 20-byte
    // blob it can be at most 12.
    const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (length == 0 || length > size - headerBytes)
        return std::nullopt;

    XmlStateBlob parts;
    parts.xmlBytes = length;
    parts.xml = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + headerBytes), static_cast<int> (length));

    // With size 20 and length 11 the zero sits at byte 19, so trailingBytes is 20 - 8 - 11 - 1 =
    // 0; when no zero follows the XML, nothing is taken off for it and every later byte counts as
    // trailing.
    const auto terminated = headerBytes + length < size && bytes[headerBytes + length] == 0;
    parts.trailingBytes = terminated ? size - headerBytes - length - 1 : size - headerBytes - length;
    return parts;
}
} // namespace dzhost

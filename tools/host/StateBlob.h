#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace dzhost
{
// JUCE's VST 3 host keeps a plug-in's state as an XML document of base64 chunks, one per VST 3
// object; these convert between that form and the component's own state, the blob a host stores.
juce::MemoryBlock componentStateFromHostState (const juce::MemoryBlock& hostState);
juce::MemoryBlock hostStateFromComponentState (const juce::MemoryBlock& componentState);

// The parts of a state blob written in the framework's binary XML form: the magic "VC2!", a
// little-endian 32-bit length n, n bytes of UTF-8 XML and a zero byte, perhaps followed by data
// that the plug-in's wrapper keeps for itself.
struct XmlStateBlob
{
    juce::String xml;
    size_t xmlBytes = 0;
    size_t trailingBytes = 0; // after the terminating zero
};

// The XML of a blob in that form, or nothing when the blob is not in it.
std::optional<XmlStateBlob> readXmlStateBlob (const juce::MemoryBlock& blob);
} // namespace dzhost

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Utility
{

// Reads a state document that came from outside: a host's saved state or a preset file. Such a
// document is strictly UTF-8, a root element with one level of children, and has no DTD. Refused:
// - a DTD or entity definitions, which could pull in other files or expand without bound;
// - nesting deeper than a state could be, which the recursive XML reader could not parse without
//   exhausting the stack, and a document cut short;
// - text that is not strictly UTF-8 (overlong forms, surrogates, cut sequences) and a character
//   reference that is malformed or names no character, which the reader can follow past the end
//   of the text or write back in a form that no longer reads;
// - a processing instruction after the root starts, on which the reader can loop for ever;
// - an element that names one property twice (an attribute repeated, or given both plainly and
//   with the framework's "base64:" prefix), which leaves the document without a single meaning.
// Returns null for anything refused or not well formed.
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text);

// Reads the host state blob: "VC2!", a little-endian 32-bit length n, then the XML text (n bytes,
// or as many as the blob holds). Returns null for a blob that is too short, has another magic
// number or an empty text, and for text that parseStateXml refuses.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

} // namespace Utility

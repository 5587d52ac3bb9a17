#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Utility
{

// Reads a state document that came from outside: a host's saved state or a preset file. Such a
// document is a root element with one level of children and never has a DTD, so a document with a
// DTD or entity definitions (which could pull in other files or expand without bound) is refused,
// and so is one nested deeper than a state could be, which the recursive XML reader could not
// parse without exhausting the stack; so is a document cut short. A processing instruction after
// the root's start is refused too (the reader can loop for ever on one), and so is a character
// reference without its digits or closing semicolon (the reader can step past the end of the text
// after one). An element that names one property twice (an attribute repeated, or given both
// plainly and with the framework's "base64:" prefix) makes the document ambiguous, so it is
// refused as well. Returns null for anything refused or not well formed.
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text);

// Reads the host state blob: "VC2!", a little-endian 32-bit length n, then the XML text (n bytes,
// or as many as the blob holds). Returns null for a blob that is too short, has another magic
// number, an empty text or text that is not UTF-8, and for text that parseStateXml refuses.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

} // namespace Utility

#include "StateXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace Utility
{
namespace
{
// A state is a root element with one level of children; this leaves room for anything a state
// could reasonably grow into while keeping the reader's recursion shallow.
constexpr int maxStateNesting = 16;

// The deepest element nesting of a document, counted from its markup; markup inside comments,
// processing instructions and quoted attribute values is skipped.
int getElementNesting (const juce::String& text)
{
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c != '<')
            continue;

        const auto next = *p;

        if (next == '/')
        {
            depth = juce::jmax (0, depth - 1);
        }
        else if (next == '!' || next == '?')
        {
            // Skip to the end of the comment, declaration or instruction.
            const auto end = juce::CharacterFunctions::indexOf (
                p, juce::CharPointer_ASCII (next == '!' && p[1] == '-' ? "-->" : ">"));

            if (end < 0)
                return deepest;

            p += end;
        }
        else
        {
            ++depth;
            deepest = juce::jmax (deepest, depth);

            // Read to the end of the tag, noting an empty-element tag.
            juce::juce_wchar quote = 0, previous = 0;

            while (! p.isEmpty())
            {
                const auto t = p.getAndAdvance();

                if (quote != 0)
                {
                    if (t == quote)
                        quote = 0;
                }
                else if (t == '"' || t == '\'')
                {
                    quote = t;
                }
                else if (t == '>')
                {
                    if (previous == '/')
                        depth = juce::jmax (0, depth - 1);

                    break;
                }

                previous = t;
            }
        }
    }

    return deepest;
}

// True when the zero-terminated bytes are UTF-8 as the standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no cut sequences. The string classes step over a sequence by
// its lead byte alone and write again what they decoded, so other bytes could lead them past the
// end of the text, or come out of a save as a document that no longer reads.
bool isStrictUtf8 (const char* text) noexcept
{
    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
    {
        const auto lead = *p;

        if (lead < 0x80)
        {
            ++p;
            continue;
        }

        // The range of the second byte depends on the lead; the others are plain continuations.
        int extra = 0;
        unsigned char lowest = 0x80, highest = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead == 0xe0)
            extra = 2, lowest = 0xa0;
        else if (lead == 0xed)
            extra = 2, highest = 0x9f;
        else if (lead >= 0xe1 && lead <= 0xef)
            extra = 2;
        else if (lead == 0xf0)
            extra = 3, lowest = 0x90;
        else if (lead >= 0xf1 && lead <= 0xf3)
            extra = 3;
        else if (lead == 0xf4)
            extra = 3, highest = 0x8f;
        else
            return false;

        // Each byte is checked before the next is read, so the terminating zero stops the scan.
        if (p[1] < lowest || p[1] > highest)
            return false;

        for (int i = 2; i <= extra; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;

        p += extra + 1;
    }

    return true;
}

// True when a processing instruction ("<?") follows the start of the first element. The XML
// reader never returns from an instruction that stands between whitespace and text inside an
// element; a state has at most the XML declaration, before its root.
bool hasInstructionAfterTheRootStarts (const juce::String& text)
{
    bool rootStarted = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '<')
            continue;

        const auto next = *p;

        if (next == '?')
        {
            if (rootStarted)
                return true;
        }
        else if (next != '!')
        {
            rootStarted = true;
        }
    }

    return false;
}

// True when a character reference ("&#" followed by decimal digits, or "&#x" followed by hex
// digits, then ';') is malformed or names no character. The reader steps over the end of the text
// after a reference cut by it, and writes a code point that is no character (zero, a surrogate,
// beyond U+10FFFF) as bytes that no longer read; our writer only ever writes complete references
// to characters.
bool hasMalformedCharacterReference (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '&' || *p != '#')
            continue;

        ++p;
        const auto hex = (*p == 'x' || *p == 'X');

        if (hex)
            ++p;

        int digits = 0;
        juce::int64 codePoint = 0;

        for (;; ++p, ++digits)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                   : (juce::CharacterFunctions::isDigit (*p) ? static_cast<int> (*p - '0') : -1);

            if (value < 0)
                break;

            // Saturates well above the last code point, however many digits follow.
            codePoint = juce::jmin (codePoint * (hex ? 16 : 10) + value, static_cast<juce::int64> (0x7fffffff));
        }

        const auto isCharacter = codePoint > 0 && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);

        if (digits == 0 || *p != ';' || ! isCharacter)
            return true;
    }

    return false;
}

// True when an element of the tree names one property twice: an attribute repeated, or given both
// plainly and with the "base64:" prefix that the tree reads as the same property. The tree would
// keep both, the parameter state would use the first and a later save the last, so the document
// has no single meaning.
bool repeatsAPropertyName (const juce::ValueTree& tree)
{
    std::vector<juce::ValueTree> pending { tree };
    std::vector<const void*> names;

    while (! pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();

        // Identifiers share one pooled string per name, so equal names have equal addresses.
        names.clear();

        for (int i = 0; i < node.getNumProperties(); ++i)
            names.push_back (node.getPropertyName (i).getCharPointer().getAddress());

        std::sort (names.begin(), names.end(), std::less<>());

        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return true;

        for (const auto& child : node)
            pending.push_back (child);
    }

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    // Before anything walks the text.
    if (! isStrictUtf8 (text.toRawUTF8()))
        return nullptr;

    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return nullptr;

    if (getElementNesting (text) > maxStateNesting || hasInstructionAfterTheRootStarts (text)
        || hasMalformedCharacterReference (text))
        return nullptr;

    // The XML reader takes a document cut off inside its root's opening or closing tag for a
    // complete element; a whole document always ends with the '>' that closes its root.
    if (! text.trimEnd().endsWithChar ('>'))
        return nullptr;

    // Parsed from the text alone: the reader has no source to open other files from.
    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();

    if (xml != nullptr && repeatsAPropertyName (juce::ValueTree::fromXml (*xml)))
        return nullptr;

    return xml;
}

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!" read as a little-endian number

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto declared = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    if (declared <= 0)
        return nullptr;

    const auto available = static_cast<juce::int64> (sizeInBytes) - 8;
    const auto length = static_cast<int> (juce::jmin (available, declared));
    const auto* text = static_cast<const char*> (data) + 8;

    // Copied as bytes, without decoding: parseStateXml checks that they are UTF-8 before anything
    // reads them as characters.
    return parseStateXml (juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length)));
}

} // namespace Utility

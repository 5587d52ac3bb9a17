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
// digits) lacks its digits or its closing semicolon. The reader steps over the end of the text
// after a reference cut by it; our writer only ever writes complete references.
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

        for (; hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : juce::CharacterFunctions::isDigit (*p); ++p)
            ++digits;

        if (digits == 0 || *p != ';')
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

    // The string classes step over a multi-byte sequence by its lead byte alone, so text that is
    // not UTF-8 would lead them past its end. The plug-in only ever writes UTF-8.
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return nullptr;

    return parseStateXml (juce::String::fromUTF8 (text, length));
}

} // namespace Utility

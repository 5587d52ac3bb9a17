/*
 * Tests the state blob the processor gives to and takes from a host. The blob is a four-byte
 * magic, then a little-endian 32-bit length, then single-line XML text and a null terminator.
 * Helpers build blobs from a saved state, from XML text, or from raw bytes, and stateWithParam
 * edits one PARAM in a fresh instance's tree. The tests check the blob layout, a round trip into a
 * fresh instance, and that malformed blobs change nothing at all. They also check how bad or
 * missing parameter values, the bypass property, root tags in another case, duplicate PARAMs and
 * text needing escapes are handled on restore.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Returns exactly what the processor writes for the host.
juce::MemoryBlock saveState (DirevezuzU2vAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

juce::MemoryBlock blobFromText (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    // sizeInBytes counts the null terminator, so the stored length excludes it. For example,
    // "hello, world" gives a length of 12 and a blob of 4 + 4 + 13 = 21 bytes.
    const auto utf8 = xmlText.toUTF8();
    const auto length = static_cast<juce::uint32> (utf8.sizeInBytes() - 1);
    blob.append ("VC2!", 4);
    // The length is stored little-endian whatever the host's byte order, matching the byte-by-byte
    // decode in the layout test.
    const juce::uint32 littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    blob.append (&littleEndian, 4);
    // Appends length + 1 bytes so the terminator goes into the blob as well.
    blob.append (utf8.getAddress(), length + 1);
    return blob;
}

// A blob around text given as raw bytes, which need not be UTF-8.
juce::MemoryBlock blobFromBytes (const std::string& bytes)
{
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    // The length is the raw byte count, taken without checking UTF-8 validity.
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (bytes.size()));
    blob.append (&littleEndian, 4);
    // c_str supplies the trailing null, so the blob keeps the same header, text and terminator
    // layout as blobFromText.
    blob.append (bytes.c_str(), bytes.size() + 1);
    return blob;
}

float rawValue (DirevezuzU2vAudioProcessor& processor, const juce::String& id)
{
    // Reads the parameter's raw value in its own units, such as dB for Drive, rather than its
    // normalised value.
    return processor.apvts.getRawParameterValue (id)->load();
}

// The state text of a fresh processor with one PARAM value replaced by the given attribute text
// (or the PARAM removed when the text is null).
juce::String stateWithParam (const juce::String& id, const char* valueText)
{
    // Starts from a fresh instance, so every other PARAM holds its default value and only the
    // named one differs.
    DirevezuzU2vAudioProcessor source;
    auto xml = source.apvts.copyState().createXml();

    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (child->getStringAttribute ("id") != id)
            continue;

        if (valueText == nullptr)
            xml->removeChildElement (child, true);
        else
            child->setAttribute ("value", valueText);
        // Only the first PARAM whose id matches is changed or removed.
        break;
    }

    // Single-line text without a header, the same form the layout test expects inside a saved
    // blob.
    return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace

TEST (HostState, BlobLayoutIsMagicLengthSingleLineXmlAndTerminator)
{
    DirevezuzU2vAudioProcessor processor;
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));

    // Decodes bytes 4 to 7 as a little-endian unsigned length.
    const auto length = static_cast<size_t> (bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24));
    // The blob is an 8-byte header plus the text plus one terminator byte, with nothing after it.
    ASSERT_EQ (blob.getSize(), 8 + length + 1);
    EXPECT_EQ (bytes[8 + length], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DIREVEZUZU2v_PRESET");
    // A fresh processor's tree saves with 16 child elements.
    EXPECT_EQ (xml->getNumChildElements(), 16);

    for (const auto* name : { "version", "currentPreset", "currentPresetDirectory", "isDefaultPreset", "sizeRatio",
                              "selectedTab", "bypassToggle", "levelsToggleA", "levelsToggleB" })
        EXPECT_TRUE (xml->hasAttribute (name)) << name;

    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.6");
    EXPECT_EQ (xml->getStringAttribute ("currentPreset"), "default_-16LUFS");
    EXPECT_TRUE (xml->getBoolAttribute ("levelsToggleB"));
}

TEST (HostState, SavedStateRestoresIntoAFreshInstanceWithAnIdenticalTree)
{
    DirevezuzU2vAudioProcessor source;
    testing_support::setParameter (source, "Drive", 12.5f);
    testing_support::setParameter (source, "LUFS Target", -23.0f);
    testing_support::setParameter (source, "CODEC", 2.0f);
    source.toggleBypassState (true);
    source.toggleLevelsMeter (true, processingTab);
    const auto blob = saveState (source);

    DirevezuzU2vAudioProcessor target;
    target.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    // The whole tree must match, not just the three values changed on the source.
    EXPECT_TRUE (target.apvts.copyState().isEquivalentTo (source.apvts.copyState()));
    EXPECT_FLOAT_EQ (rawValue (target, "Drive"), 12.5f);
    EXPECT_FLOAT_EQ (rawValue (target, "LUFS Target"), -23.0f);
    EXPECT_EQ (target.getCodec(), 2);
    // The bypass flag is set from the restored tree, not only stored in it.
    EXPECT_TRUE (target.bypassFlag.get());
    EXPECT_EQ (target.apvts.state.getType(), IDs::DIREVEZUZU2v_PRESET);
}

TEST (HostState, MalformedBlobsChangeNothing)
{
    DirevezuzU2vAudioProcessor donor;
    testing_support::setParameter (donor, "Drive", 5.0f);
    const auto good = saveState (donor);

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };

    // Copies the good blob and overwrites a single byte, leaving the original intact for the other
    // cases.
    auto withByte = [&good] (size_t index, char value) {
        auto copy = good;
        static_cast<char*> (copy.getData())[index] = value;
        return copy;
    };

    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // This case holds only the header, with no text after it.
    cases.push_back ({ "eight bytes", juce::MemoryBlock (good.getData(), 8) });
    cases.push_back ({ "wrong magic", withByte (0, 'X') });
    // Zeroes the length field but keeps the full text after it.
    cases.push_back ({ "zero length", [&] { auto b = good; std::memset (static_cast<char*> (b.getData()) + 4, 0, 4); return b; }() });
    // Half the blob keeps a valid header whose length now runs past the end of the data.
    cases.push_back ({ "cut in the middle of the XML", juce::MemoryBlock (good.getData(), good.getSize() / 2) });
    cases.push_back ({ "invalid XML", blobFromText ("<DIREVEZUZU2v_PRESET version=\"1.0.6\"><PARAM id=") });
    cases.push_back ({ "not XML at all", blobFromText ("hello, world") });
    cases.push_back ({ "another root", blobFromText ("<SOMETHING_ELSE><PARAM id=\"Drive\" value=\"5\"/></SOMETHING_ELSE>") });
    // 300000 open elements are written with none closed.
    cases.push_back ({ "nested deep enough to exhaust the reader's stack", [] {
                           juce::String text ("<DIREVEZUZU2v_PRESET>");
                           text << juce::String::repeatedString ("<a>", 300000);
                           return blobFromText (text);
                       }() });
    cases.push_back ({ "entity definitions", blobFromText ("<!DOCTYPE DIREVEZUZU2v_PRESET [<!ENTITY d \"10.0\">]>"
                                                           "<DIREVEZUZU2v_PRESET><PARAM id=\"Drive\" value=\"&d;\"/>"
                                                           "</DIREVEZUZU2v_PRESET>") });
    // A parameter whose value is given twice: the live parameter would take the first, a later
    // save the second.
    cases.push_back ({ "an attribute given twice", blobFromText ("<DIREVEZUZU2v_PRESET><PARAM id=\"Drive\" value=\"3.0\" value=\"9.0\"/>"
                                                                "</DIREVEZUZU2v_PRESET>") });
    // The framework reads a "base64:" attribute (in its own encoding) as the property without the
    // prefix.
    cases.push_back ({ "a property given plainly and as base64", [] {
                           const auto encoded = juce::MemoryBlock ("\x01", 1).toBase64Encoding();
                           return blobFromText ("<DIREVEZUZU2v_PRESET bypassToggle=\"0\" base64:bypassToggle=\"" + encoded
                                                + "\"><PARAM id=\"Drive\" value=\"3.0\"/></DIREVEZUZU2v_PRESET>");
                       }() });
    // Text that is not UTF-8: a name with a lone lead byte, and a cut sequence at the very end,
    // which the string classes would step over into the bytes beyond the text.
    cases.push_back ({ "a lead byte without its continuation",
                       blobFromBytes ("<DIREVEZUZU2v_PRESET currentPreset=\"\xd6\xd6\"><PARAM id=\"Drive\" value=\"3.0\"/>"
                                      "</DIREVEZUZU2v_PRESET>") });
    cases.push_back ({ "a multi-byte sequence cut by the end of the text",
                       blobFromBytes ("<DIREVEZUZU2v_PRESET><PARAM id=\"Drive\" value=\"3.0\"/></DIREVEZUZU2v_PRESET><!--\xd6") });
    // The XML reader never returns from a processing instruction between whitespace and text
    // inside an element.
    cases.push_back ({ "a processing instruction inside the root",
                       blobFromText ("<?xml version=\"1.0\"?><DIREVEZUZU2v_PRESET>\r\n<?x?>T<PARAM id=\"Drive\" value=\"3.0\"/>"
                                     "</DIREVEZUZU2v_PRESET>") });
    // Character references without their closing semicolon: the reader steps over the end of the
    // text after one cut by it.
    cases.push_back ({ "a character reference without its semicolon",
                       blobFromText ("<DIREVEZUZU2v_PRESET currentPreset=\"A&#x41B\"><PARAM id=\"Drive\" value=\"3.0\"/>"
                                     "</DIREVEZUZU2v_PRESET>") });
    cases.push_back ({ "a character reference cut by the end of the text",
                       blobFromText ("<DIREVEZUZU2v_PRESET><PARAM id=\"Drive\" value=\"3.0\"/>&#x10F") });
    cases.push_back ({ "cut inside the root tag", blobFromText ("<DIREVEZUZU2v_PRESET version=\"1.0.6\" currentPreset=") });
    cases.push_back ({ "cut right after the root's name", blobFromText ("<DIREVEZUZU2v_PRESET") });
    cases.push_back ({ "cut after a complete child", blobFromText ("<DIREVEZUZU2v_PRESET bypassToggle=\"0\"><PARAM id=\"Drive\" value=\"5.0\"/>") });
    cases.push_back ({ "cut inside a child", blobFromText ("<DIREVEZUZU2v_PRESET bypassToggle=\"0\"><PARAM id=\"Drive\" val") });
    cases.push_back ({ "cut inside the closing tag", blobFromText ("<DIREVEZUZU2v_PRESET bypassToggle=\"0\"><PARAM id=\"Drive\" value=\"5.0\"/></DIREVEZUZU2v_PRE") });
    // Text the string classes take for UTF-8 but mangle when they write it again, so that the next
    // restore would fail: an overlong form in a tag name, and references to code points that are
    // not characters.
    cases.push_back ({ "an overlong sequence",
                       blobFromBytes ("<DIREVEZUZU2v_PRESET><PARAM id=\"Drive\" value=\"3.0\"/><PAR\xc0\xb2 id=\"x\"/>"
                                      "</DIREVEZUZU2v_PRESET>") });
    cases.push_back ({ "a reference beyond the last code point",
                       blobFromText ("<DIREVEZUZU2v_PRESET currentPreset=\"&#x7FFFFFFF;\"><PARAM id=\"Drive\" value=\"3.0\"/>"
                                     "</DIREVEZUZU2v_PRESET>") });
    cases.push_back ({ "a reference to a surrogate",
                       blobFromText ("<DIREVEZUZU2v_PRESET currentPreset=\"&#55296;\"><PARAM id=\"Drive\" value=\"3.0\"/>"
                                     "</DIREVEZUZU2v_PRESET>") });
    // A fixed seed keeps the random bytes the same on every run.
    cases.push_back ({ "random bytes", [] { juce::MemoryBlock b (4096); juce::Random r (3); r.fillBitsRandomly (b.getData(), b.getSize()); return b; }() });

    for (const auto& c : cases)
    {
        DirevezuzU2vAudioProcessor processor;
        // Each case starts from non-default state, with Drive at 30 and bypass on. A restore that
        // wrongly reset to defaults would therefore show up as well.
        testing_support::setParameter (processor, "Drive", 30.0f);
        processor.toggleBypassState (true);
        const auto before = processor.apvts.copyState();

        processor.setStateInformation (c.blob.getData(), static_cast<int> (c.blob.getSize()));

        EXPECT_TRUE (processor.apvts.copyState().isEquivalentTo (before)) << c.name;
        EXPECT_FLOAT_EQ (rawValue (processor, "Drive"), 30.0f) << c.name;
        EXPECT_TRUE (processor.bypassFlag.get()) << c.name << ": the flag follows the kept tree";
    }

    DirevezuzU2vAudioProcessor processor;
    // A null pointer with a nonzero size must be ignored; Drive keeps its default of 25.
    processor.setStateInformation (nullptr, 100);
    EXPECT_FLOAT_EQ (rawValue (processor, "Drive"), 25.0f);
}

TEST (HostState, BadParameterValuesBecomeDefaultsOrAreClampedBeforeTheyReachTheEngine)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };

    // Non-finite or unparseable text falls back to the parameter's default, such as 25 for Drive
    // or 1 for Gate to Zero. Out-of-range numbers are clamped to the range ends: 1e9 becomes 35
    // and -500 becomes 0 for Drive, and 7 becomes 3 for CODEC. Surrounding spaces do not make " 42
    // " invalid.
    const Case cases[] = {
        { "Drive", "nan", 25.0f },
        { "Drive", "inf", 25.0f },
        { "Drive", "-inf", 25.0f },
        { "Drive", "loud", 25.0f },
        { "Drive", "12abc", 25.0f },
        { "Drive", "", 25.0f },
        { "Drive", "1e9", 35.0f },
        { "Drive", "-500", 0.0f },
        { "Master Out", "NaN", 0.0f },
        { "LUFS Target", "-99", -30.0f },
        { "CODEC", "7", 3.0f },
        { "CODEC", "-2", 0.0f },
        { "CODEC", "nan", 0.0f },
        { "Gate to Zero", "nan", 1.0f },
        { "Density", " 42 ", 42.0f },
    };

    for (const auto& c : cases)
    {
        DirevezuzU2vAudioProcessor processor;
        const auto blob = blobFromText (stateWithParam (c.id, c.text));
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

        const auto value = rawValue (processor, c.id);
        EXPECT_TRUE (std::isfinite (value)) << c.id << " = " << c.text;
        EXPECT_FLOAT_EQ (value, c.expected) << c.id << " = " << c.text;

        // What the engine was handed, and what the next save holds, are as sane as the parameter.
        processor.prepareToPlay (48000.0, 256);
        auto& engine = processor.getTolvarineProcessor();

        for (int s = 0; s < TolvarineProcessor::numSettings; ++s)
            EXPECT_TRUE (std::isfinite (engine.getSetting (static_cast<TolvarineProcessor::Setting> (s)))) << c.id;

        EXPECT_GE (processor.getCodec(), 0);
        EXPECT_LE (processor.getCodec(), 3);

        const auto saved = processor.apvts.copyState();
        // The tree a host would save must also hold the corrected value, not the bad text.
        const auto param = saved.getChildWithProperty ("id", c.id);
        EXPECT_FLOAT_EQ (static_cast<float> (param.getProperty ("value")), c.expected) << c.id;
    }
}

TEST (HostState, AMissingParameterKeepsItsValueAndIsSavedAgain)
{
    DirevezuzU2vAudioProcessor processor;
    testing_support::setParameter (processor, "Drive", 7.5f);

    // The restored document has no Drive PARAM at all.
    const auto blob = blobFromText (stateWithParam ("Drive", nullptr));
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FLOAT_EQ (rawValue (processor, "Drive"), 7.5f);

    // Saved and restored into a fresh instance, the value survives instead of falling back to 25.
    const auto saved = saveState (processor);
    DirevezuzU2vAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // The kept value of 7.5 is written into the saved tree, so a fresh instance does not fall back
    // to its default of 25.
    EXPECT_FLOAT_EQ (rawValue (fresh, "Drive"), 7.5f);
}

TEST (HostState, BypassTogglePropertyAndMissingPropertiesOnRestore)
{
    struct Case
    {
        const char* attribute; // null: no bypassToggle attribute at all
        bool expected;
    };

    // Per the cases, "1", "true", " Yes " and "2" give bypass on, while "0", "no" and a missing
    // attribute give off.
    const Case cases[] = { { "1", true }, { "0", false }, { "true", true }, { " Yes ", true },
                           { "2", true }, { "no", false }, { nullptr, false } };

    for (const auto& c : cases)
    {
        DirevezuzU2vAudioProcessor processor;
        // The processor starts from the opposite value, so each case passes only if the restore
        // actually set the flag.
        processor.toggleBypassState (! c.expected);

        juce::String text = "<DIREVEZUZU2v_PRESET version=\"1.0.6\"";
        if (c.attribute != nullptr)
            text << " bypassToggle=\"" << c.attribute << "\"";
        text << "><PARAM id=\"Drive\" value=\"10.0\"/></DIREVEZUZU2v_PRESET>";

        const auto blob = blobFromText (text);
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

        EXPECT_EQ (processor.bypassFlag.get(), c.expected) << (c.attribute ? c.attribute : "(missing)");
        EXPECT_FLOAT_EQ (rawValue (processor, "Drive"), 10.0f);

        // Properties the document lacks come back with their defaults.
        const auto& state = processor.apvts.state;
        EXPECT_TRUE (static_cast<bool> (state.getProperty (IDs::levelsToggleB)));
        EXPECT_FALSE (static_cast<bool> (state.getProperty (IDs::levelsToggleA)));
        EXPECT_EQ (state.getProperty (IDs::currentPreset).toString(), "default_-16LUFS");
        EXPECT_DOUBLE_EQ (static_cast<double> (state.getProperty (IDs::sizeRatio)), 1.0);
        // The tree still has all 16 children, although the document gave only one PARAM.
        EXPECT_EQ (state.getNumChildren(), 16);
    }
}

TEST (HostState, RootTagInAnotherCaseIsAcceptedButTheTreeKeepsItsType)
{
    DirevezuzU2vAudioProcessor processor;
    // The root tag is written in lower case here; the restore still applies it.
    const auto blob = blobFromText ("<direvezuzu2v_preset><PARAM id=\"Drive\" value=\"3.0\"/></direvezuzu2v_preset>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_FLOAT_EQ (rawValue (processor, "Drive"), 3.0f);
    // The tree keeps its own type name, so the next save writes the usual root tag.
    EXPECT_EQ (processor.apvts.state.getType().toString(), "DIREVEZUZU2v_PRESET");

    const auto saved = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DIREVEZUZU2v_PRESET");
}

TEST (HostState, DuplicateParamKeepsTheLastOneOnly)
{
    DirevezuzU2vAudioProcessor processor;
    const auto blob = blobFromText ("<DIREVEZUZU2v_PRESET><PARAM id=\"Drive\" value=\"3.0\"/>"
                                    "<PARAM id=\"Drive\" value=\"9.0\"/></DIREVEZUZU2v_PRESET>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    // When a PARAM is repeated, the later one wins.
    EXPECT_FLOAT_EQ (rawValue (processor, "Drive"), 9.0f);

    // The tree must hold a single Drive child after the restore, not two.
    int driveChildren = 0;
    for (const auto& child : processor.apvts.copyState())
        driveChildren += child.getProperty ("id").toString() == "Drive" ? 1 : 0;

    EXPECT_EQ (driveChildren, 1);
}

// The reader's refusals never hit what the plug-in writes itself: markup characters, line ends and
// control characters in a property come back through escapes and character references.
TEST (HostState, PropertiesThatNeedEscapingSurviveASaveAndRestore)
{
    // The preset name mixes markup characters, quotes, text shaped like a character reference and
    // a processing instruction, CR, LF, tab, a control character, and non-ASCII UTF-8.
    const juce::String name (juce::CharPointer_UTF8 ("A&B <\"x\"> '?' &#x41; <?pi?>\r\n\t\x01 end \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9a"));

    DirevezuzU2vAudioProcessor source;
    testing_support::setParameter (source, "Drive", 3.0f);
    source.apvts.state.setProperty (IDs::currentPreset, name, nullptr);
    const auto blob = saveState (source);

    DirevezuzU2vAudioProcessor target;
    target.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_FLOAT_EQ (rawValue (target, "Drive"), 3.0f);
    // The restored name must equal the original exactly, so every one of those characters has to
    // survive writing and reading back.
    EXPECT_EQ (target.apvts.state.getProperty (IDs::currentPreset).toString(), name);
}

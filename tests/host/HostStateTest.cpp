// The plug-in's state as a host keeps it: saved by one instance, restored into a fresh one.

#include "HostTool.h"

#include <map>

using host_testing::builtBundle;
using host_testing::HostToolTest;

namespace
{
// The XML text inside a state blob: "VC2!", a little-endian 32-bit length n, n bytes, a zero.
juce::String xmlOfBlob (const juce::MemoryBlock& blob)
{
    // Reads the header byte by byte, so the length is decoded little-endian whatever the byte
    // order of the machine running the test.
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    // At least nine bytes are needed: four of magic, four of length and the closing zero. Anything
    // shorter, or with other magic, fails the test and yields an empty string, which treeOf then
    // reports as not XML.
    if (blob.getSize() <= 8 || std::memcmp (bytes, "VC2!", 4) != 0)
    {
        ADD_FAILURE() << "the blob does not start with \"VC2!\"";
        return {};
    }

    // Assembles bytes 4 to 7 low byte first, so 0x05 0x00 0x00 0x00 gives a length of 5.
    const auto length = static_cast<size_t> (bytes[4]) | static_cast<size_t> (bytes[5]) << 8
                        | static_cast<size_t> (bytes[6]) << 16 | static_cast<size_t> (bytes[7]) << 24;

    // The zero must sit right after the n bytes of XML and inside the blob. With n = 5 it is byte
    // 13, so the blob needs at least 14 bytes. A length that runs past the end is caught here,
    // before any XML is read.
    if (8 + length >= blob.getSize() || bytes[8 + length] != 0)
    {
        ADD_FAILURE() << "the XML of " << length << " bytes is not followed by a zero within the blob of "
                      << blob.getSize() << " bytes";
        return {};
    }

    // Only the n bytes are decoded, so the closing zero never becomes part of the string.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length));
}

// Parses the text into a tree. On text that is not XML it fails the test and returns an invalid
// tree, which the callers' isValid checks and sameSetting then reject.
juce::ValueTree treeOf (const juce::String& xml)
{
    const auto element = juce::parseXML (xml);

    if (element == nullptr)
    {
        ADD_FAILURE() << "not XML: " << xml;
        return {};
    }

    return juce::ValueTree::fromXml (*element);
}

// The same type, properties and parameter values, whatever the order of the PARAM children.
bool sameSetting (const juce::ValueTree& a, const juce::ValueTree& b)
{
    // Trees that are invalid, or that differ in type, number of properties or number of children,
    // are unequal from the start.
    if (! a.isValid() || ! b.isValid() || a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
        || a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);

        // Properties are compared as text, so a number in one tree and the same digits as a string
        // in the other still count as equal.
        if (! b.hasProperty (name) || a[name].toString() != b[name].toString())
            return false;
    }

    for (const auto& child : a)
    {
        // Children are paired by their id property rather than by position. When several children
        // share an id, the first one in b is the one compared.
        const auto match = b.getChildWithProperty ("id", child["id"]);

        // isEquivalentTo compares the whole child: its properties and any children of its own.
        if (! match.isValid() || ! match.isEquivalentTo (child))
            return false;
    }

    return true;
}

juce::var parameterValue (const juce::ValueTree& state, const juce::String& id)
{
    // Returns a void var when no PARAM child carries that id, since the lookup then yields an
    // invalid tree.
    return state.getChildWithProperty ("id", id).getProperty ("value");
}
} // namespace

class HostState : public HostToolTest
{
protected:
    // Restores the file into a fresh instance through the tool's state load command. The tests
    // read the restored tree as XML text under state and the host's view under parameters.
    juce::var load (const juce::File& file) const
    {
        return runJson ({ "state", builtBundle().getFullPathName(), "load", file.getFullPathName() });
    }
};

TEST_F (HostState, ASavedStateRestoresIntoAFreshInstanceWithAnIdenticalTree)
{
    const auto file = folder.getChildFile ("project.state");
    // Each --set gives a parameter a value that the test then looks for, both in the saved tree
    // and after the restore.
    const auto saved = run ({ "state", builtBundle().getFullPathName(), "save", file.getFullPathName(), "--set",
                              "Drive=30", "--set", "CODEC=2", "--set", "Gate to Zero=0", "--set", "Master Out=-12.5" });
    ASSERT_EQ (saved.exitStatus, 0) << saved.describe();

    juce::MemoryBlock blob;
    ASSERT_TRUE (file.loadFileAsData (blob));
    // Reading the file directly checks the format on disk, apart from the tool's own load path.
    const auto savedTree = treeOf (xmlOfBlob (blob));
    ASSERT_TRUE (savedTree.isValid());

    // The settings reached the saved tree.
    EXPECT_EQ (savedTree.getType().toString(), "DIREVEZUZU2v_PRESET");
    EXPECT_EQ (static_cast<double> (parameterValue (savedTree, "Drive")), 30.0);
    EXPECT_EQ (static_cast<double> (parameterValue (savedTree, "CODEC")), 2.0);
    EXPECT_EQ (static_cast<double> (parameterValue (savedTree, "Gate to Zero")), 0.0);
    EXPECT_EQ (static_cast<double> (parameterValue (savedTree, "Master Out")), -12.5);

    const auto restored = load (file);
    ASSERT_TRUE (restored.isObject());
    EXPECT_TRUE (static_cast<bool> (restored["recognised"]));

    const auto restoredTree = treeOf (restored["state"].toString());
    // isEquivalentTo also requires the PARAM children in the same order, so the restore must keep
    // the saved layout and not just the values.
    EXPECT_TRUE (restoredTree.isEquivalentTo (savedTree)) << "saved:\n"
                                                          << savedTree.toXmlString() << "\nrestored:\n"
                                                          << restoredTree.toXmlString();

    // The host sees the restored values too.
    const auto parameters = restored["parameters"];
    EXPECT_EQ (static_cast<double> (parameters[0]["value"]), 30.0); // Drive
    EXPECT_EQ (static_cast<double> (parameters[7]["value"]), 0.0); // Gate to Zero
    EXPECT_EQ (static_cast<double> (parameters[13]["value"]), -12.5); // Master Out
    EXPECT_EQ (static_cast<double> (parameters[14]["value"]), 2.0); // CODEC
}

TEST_F (HostState, FilesThatHoldNoUsableStateLeaveAFreshInstanceAtItsDefaults)
{
    const auto fresh = folder.getChildFile ("fresh.state");
    // A save with no settings and no preset gives the tree that every malformed file must fall
    // back to.
    const auto saved = run ({ "state", builtBundle().getFullPathName(), "save", fresh.getFullPathName() });
    ASSERT_EQ (saved.exitStatus, 0) << saved.describe();

    juce::MemoryBlock freshBlob;
    ASSERT_TRUE (fresh.loadFileAsData (freshBlob));
    const auto defaults = treeOf (xmlOfBlob (freshBlob));

    auto bytes = [] (const char* text, size_t size) { return juce::MemoryBlock (text, size); };
    // Its case below drops the literal's terminating zero by taking sizeof minus one, so the file
    // holds just these bytes.
    const char randomBytes[] = "\x93\x01\xfe\x44VC2\x00\x17\xaa\x00\x00\x10\x80<x\xff";

    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
    } cases[] = {
        { "empty", {} },
        { "the magic alone", bytes ("VC2!", 4) },
        { "wrong magic", bytes ("VC3!\x05\x00\x00\x00<a/>\x00", 13) },
        { "length beyond the data", bytes ("VC2!\xff\xff\xff\x7f<DIREVEZUZU2v_PRESET><PARAM id=\"Drive\"", 45) },
        { "another root", bytes ("VC2!\x20\x00\x00\x00<OTHER><PARAM id=\"Drive\" value=\"5\"/>\x00", 41) },
        { "random bytes", bytes (randomBytes, sizeof (randomBytes) - 1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("malformed.state");
        // Each case starts from an empty file. create makes the file exist even for the empty
        // blob, whose append writes nothing.
        file.deleteFile();
        ASSERT_TRUE (file.create().wasOk());
        ASSERT_TRUE (file.appendData (c.blob.getData(), c.blob.getSize()));

        const auto restored = load (file);
        ASSERT_TRUE (restored.isObject());
        // sameSetting is used rather than isEquivalentTo, so a fallback that lists the PARAM
        // children in another order still passes.
        EXPECT_TRUE (sameSetting (treeOf (restored["state"].toString()), defaults)) << restored["state"].toString();
        // Drive is also checked on the host side, at the 25 of a fresh instance.
        EXPECT_EQ (static_cast<double> (restored["parameters"][0]["value"]), 25.0); // Drive
    }
}

TEST_F (HostState, APresetByNameOrFileSetsEveryParameterBeforeTheSettings)
{
    // Factory presets by name, and the same document given as a file; --set then overrides.
    const auto presetFile = folder.getChildFile ("Mine.tprst");
    // The copy is a factory preset under another name and path, so --preset must read it as a file
    // rather than find it by name.
    ASSERT_TRUE (juce::File (DZ_SOURCE_DIR "/Resources/Presets/Light_-16LUFS.tprst").copyFileTo (presetFile));

    const struct
    {
        juce::String preset;
        std::vector<juce::String> extra;
        std::map<juce::String, double> expected;
    } cases[] = {
        { "Heavy_-10LUFS", {}, { { "Density", 77.0 }, { "Lows", 2.0 }, { "Highs", 0.5 }, { "LUFS Target", -10.0 } } },
        { "QZ_Smooth_-16LUFS", {}, { { "Tolvarine Bass", 1.0 }, { "Drive", 22.5 }, { "Gate to Zero", 0.0 }, { "LUFS Target", -16.0 } } },
        { presetFile.getFullPathName(), {}, { { "Density", 18.0 }, { "Detail", 8.0 }, { "Drive", 21.5 }, { "LUFS Drive", -1.0 } } },
        { "Heavy_-10LUFS", { "--set", "Density=5" }, { { "Density", 5.0 }, { "Lows", 2.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto file = folder.getChildFile ("preset.state");
        // --preset comes before the extra arguments, so a case's --set follows it on the command
        // line. The last case expects its Density of 5 in place of the preset's 77.
        juce::StringArray arguments { "state", builtBundle().getFullPathName(), "save", file.getFullPathName(), "--preset", c.preset };

        for (const auto& e : c.extra)
            arguments.add (e);

        const auto saved = run (arguments);
        ASSERT_EQ (saved.exitStatus, 0) << saved.describe();

        juce::MemoryBlock blob;
        ASSERT_TRUE (file.loadFileAsData (blob));
        const auto tree = treeOf (xmlOfBlob (blob));

        // Only the listed parameters are checked; the others keep whatever the preset gives them.
        for (const auto& [id, value] : c.expected)
            EXPECT_EQ (static_cast<double> (parameterValue (tree, id)), value) << id;
    }
}

TEST_F (HostState, AnUnknownPresetOrAFileThatIsNoPresetFailsWithAMessage)
{
    const auto notAPreset = folder.getChildFile ("notes.tprst");
    // A well-formed XML document whose root is not this plug-in's preset type.
    ASSERT_TRUE (notAPreset.replaceWithText ("<SOMETHING_ELSE/>"));

    const struct
    {
        juce::String preset;
        const char* message;
    } cases[] = {
        { "No_Such_Preset", "no preset file and no factory preset named" },
        { notAPreset.getFullPathName(), "is not a preset of this plug-in" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto output = folder.getChildFile ("out.state");
        const auto result = run ({ "state", builtBundle().getFullPathName(), "save", output.getFullPathName(), "--preset", c.preset });
        EXPECT_EQ (result.exitStatus, 1) << result.describe();
        EXPECT_TRUE (result.err.contains (c.message)) << result.describe();
        // No state file is written when the preset is refused.
        EXPECT_FALSE (output.exists());
    }
}

TEST_F (HostState, TheOneProgramIsNamedAfterThePresetOfTheRestoredState)
{
    // A state saved with a preset loaded, and one whose current preset is blank (an older or a
    // hand-made project): the program takes the preset's name, or else the plug-in's.
    const auto withPreset = folder.getChildFile ("heavy.state");
    const auto saved = run ({ "state", builtBundle().getFullPathName(), "save", withPreset.getFullPathName(),
                              "--preset", "Heavy_-10LUFS" });
    ASSERT_EQ (saved.exitStatus, 0) << saved.describe();

    juce::MemoryBlock blob;
    ASSERT_TRUE (withPreset.loadFileAsData (blob));
    auto tree = treeOf (xmlOfBlob (blob));
    // The saved tree records the loaded preset under currentPreset, which the blank case below
    // overwrites.
    ASSERT_EQ (tree.getProperty ("currentPreset").toString(), "Heavy_-10LUFS");

    // A single space stands for the blank current preset. The other properties and the parameter
    // values stay as saved.
    tree.setProperty ("currentPreset", " ", nullptr);
    const auto xml = tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The length counts UTF-8 bytes, not characters, because the header's length is a byte count,
    // as xmlOfBlob reads it.
    const auto length = static_cast<juce::uint32> (xml.getNumBytesAsUTF8());
    juce::MemoryOutputStream blank;
    // The blob is rebuilt in the layout xmlOfBlob checks: magic, length, the XML, then a closing
    // zero.
    blank.write ("VC2!", 4);
    blank.writeInt (static_cast<int> (length)); // little-endian
    blank.write (xml.toRawUTF8(), length);
    blank.writeByte (0);
    const auto withoutPreset = folder.getChildFile ("blank.state");
    ASSERT_TRUE (withoutPreset.replaceWithData (blank.getData(), blank.getDataSize()));

    const struct
    {
        juce::File file;
        const char* expected;
    } cases[] = {
        { withPreset, "Heavy_-10LUFS" },
        { withoutPreset, "DirevezuzU2v" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        const auto restored = load (c.file);
        ASSERT_TRUE (restored.isObject());
        // Both files hold the preset's parameters, so only the program name tells the two cases
        // apart.
        EXPECT_EQ (static_cast<double> (restored["parameters"][2]["value"]), 77.0); // Density of the preset

        const auto lists = restored["programLists"];
        // The host sees exactly one program list holding one program, named after the restored
        // state.
        ASSERT_EQ (lists.size(), 1);
        ASSERT_EQ (lists[0]["programs"].size(), 1);
        EXPECT_EQ (lists[0]["programs"][0].toString(), juce::String (c.expected));
    }
}

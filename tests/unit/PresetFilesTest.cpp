/*
 * Feeds the preset manager hand-built and damaged preset files and checks that each one is either
 * refused with no effect or loaded with its values defaulted or clamped. The helpers build preset
 * text from the parameter table. Each BadFileCase pairs a builder for that text with the expected
 * outcome and the values expected afterwards. A refusal must leave the state text, the listener
 * log and the preset folder untouched. A load must announce the change and leave one PARAM per
 * parameter holding the value in force.
 */
#include "PresetTestSupport.h"

#include <cstring>
#include <functional>

namespace
{
// Builds one CRLF-terminated PARAM line with id and value inserted unescaped, so a case can put
// quotes or entity references straight into the attribute text.
juce::String param (const juce::String& id, const juce::String& value)
{
    return "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\r\n";
}

// A preset document with the given root tag and PARAM lines (all sixteen at their defaults
// unless replaced).
juce::String document (const juce::String& root, const juce::String& params, const juce::String& prolog = {})
{
    // The root carries the same attributes a saved preset has. The prolog lands between the XML
    // declaration and the root, which is where the DOCTYPE cases place their declarations.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + prolog + "\r\n<" + root
           + " version=\"1.0.6\" currentPreset=\"File\" currentPresetDirectory=\"\" isDefaultPreset=\"0\">\r\n" + params
           + "</" + root + ">\r\n";
}

// Walks the table in row order and emits one PARAM per row. A row whose id is in replaced gets the
// replacement text, the omitted id gets nothing, and every other row gets its table default. For
// example, allParams ({}, "Drive") gives every line except Drive's.
juce::String allParams (std::map<juce::String, juce::String> replaced = {}, const juce::String& omitted = {})
{
    juce::String params;

    for (int row = 0; row < numTvParams; ++row)
    {
        const auto& id = tvParamIDs[static_cast<size_t> (row)];

        if (id == omitted)
            continue;

        const auto found = replaced.find (id);
        params += param (id, found != replaced.end() ? found->second
                                                     : juce::String (tvParamDefaults[static_cast<size_t> (row)]));
    }

    return params;
}

// Opens the root and then the given number of <a> elements, none of them closed. Reserving eight
// bytes per level covers the three each level adds, so 200000 levels are appended without
// regrowing the buffer.
juce::String deeplyNested (int levels)
{
    juce::String text ("<DIREVEZUZU2v_PRESET>");
    text.preallocateBytes (static_cast<size_t> (levels) * 8 + 64);

    for (int i = 0; i < levels; ++i)
        text += "<a>";

    return text;
}

enum class Outcome
{
    rejected, // nothing changes, nobody is told
    loaded
};

// One row of the parameterised suite; its label also becomes the generated test's name.
struct BadFileCase
{
    const char* label;
    // Receives the scratch folder so a case can write side files beside the preset, as
    // externalEntity does.
    std::function<juce::String (const juce::File& folder)> content;
    Outcome outcome;
    // Expected values after the load, by row; rows not listed keep the value set before the load.
    std::map<int, float> expected;
};

// Googletest picks up this overload when it prints a case in a failure message, so failures show
// the label.
void PrintTo (const BadFileCase& c, std::ostream* os) { *os << c.label; }

// The values set before every load: none of them a default.
const std::map<int, float> before { { TvParam::drive, 12.5f },
                                    { TvParam::density, 64.0f },
                                    { TvParam::lufsTarget, -23.0f },
                                    { TvParam::codec, 2.0f },
                                    { TvParam::masterOut, -6.5f } };
} // namespace

class PresetFileCases : public PresetTest, public ::testing::WithParamInterface<BadFileCase>
{
};

TEST_P (PresetFileCases, LoadsOrIsRejectedAsExpected)
{
    const auto& c = GetParam();

    // Starting from values that are not defaults makes both outcomes visible: a row the file
    // resets changes, and a row it leaves alone stays put.
    for (const auto& [row, v] : before)
        setValue (row, v);

    // The file sits outside the preset folder, so a successful load would also import a copy of it
    // there.
    const auto file = scratch.getChildFile ("case.tprst");
    writeFile (file, c.content (scratch));

    // The expected values are the ones in force now, overlaid by the case's listed rows. Rows the
    // case does not list must come through the load unchanged.
    const auto stateBefore = stateText();
    auto valuesAfter = values();
    for (const auto& [row, v] : c.expected)
        valuesAfter[static_cast<size_t> (row)] = v;

    events.clear();
    const auto loaded = manager().loadPresetFromFile (file);

    if (c.outcome == Outcome::rejected)
    {
        EXPECT_FALSE (loaded);
        EXPECT_EQ (stateText(), stateBefore);
        EXPECT_TRUE (events.empty());
        EXPECT_FALSE (presetFolder.getChildFile ("case.tprst").exists());
        return;
    }

    ASSERT_TRUE (loaded);
    // The logged name comes from the file name, "case", not from the document's currentPreset
    // attribute, which says "File".
    EXPECT_EQ (events.back(), "test:changed:case");
    EXPECT_EQ (manager().getCurrentPreset(), "case");

    for (int row = 0; row < numTvParams; ++row)
        EXPECT_FLOAT_EQ (value (row), valuesAfter[static_cast<size_t> (row)]) << tvParamIDs[static_cast<size_t> (row)];

    // The state holds exactly one PARAM per parameter, each with the value in force, so that the
    // next save or host project records what the engine is running.
    const auto saved = processor->apvts.copyState();
    // Exactly one child per parameter means a file that repeats a PARAM, as duplicateParam does,
    // must not leave two entries for one id.
    EXPECT_EQ (saved.getNumChildren(), numTvParams);

    for (const auto& child : saved)
    {
        // Every child's id must map back to a table row; a negative index would mean a PARAM the
        // table does not know.
        const auto row = findParameterIndex (child.getProperty ("id").toString());
        ASSERT_GE (row, 0);
        ASSERT_TRUE (child.hasProperty ("value")) << tvParamIDs[static_cast<size_t> (row)];
        EXPECT_FLOAT_EQ (static_cast<float> (child.getProperty ("value")), valuesAfter[static_cast<size_t> (row)]);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Presets, PresetFileCases, ::testing::Values (
    BadFileCase { "notXml", [] (auto&) { return juce::String ("these are not the settings you are looking for"); }, Outcome::rejected, {} },
    BadFileCase { "empty", [] (auto&) { return juce::String(); }, Outcome::rejected, {} },
    BadFileCase { "truncated", [] (auto&) { return document ("DIREVEZUZU2v_PRESET", allParams()).substring (0, 200); }, Outcome::rejected, {} },
    BadFileCase { "cutInsideRootTag", [] (auto&) { return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DIREVEZUZU2v_PRESET version=\"1.0.6\" currentPreset="); }, Outcome::rejected, {} },
    BadFileCase { "wrongRoot", [] (auto&) { return document ("OTHER_PLUGIN_PRESET", allParams()); }, Outcome::rejected, {} },
    BadFileCase { "caseVariantRoot", [] (auto&) { return document ("direvezuzu2v_preset", allParams()); }, Outcome::rejected, {} },
    BadFileCase { "externalEntity", [] (const juce::File& folder)
        {
            // The entity names a file beside the preset that holds a whole parameter list.
            folder.getChildFile ("params.xml").replaceWithText (allParams ({ { "Drive", "1.0" } }));
            // The body holds only a reference to an external entity naming the side file. The case
            // expects the whole file to be refused rather than that file's parameters applied.
            return document ("DIREVEZUZU2v_PRESET", "&params;\r\n",
                             "<!DOCTYPE DIREVEZUZU2v_PRESET [<!ENTITY params SYSTEM \"params.xml\">]>\r\n");
        }, Outcome::rejected, {} },
    BadFileCase { "externalDtd", [] (const juce::File&)
        {
            // All parameters are valid, so the external DTD reference alone must cause the
            // refusal.
            return document ("DIREVEZUZU2v_PRESET", allParams(), "<!DOCTYPE DIREVEZUZU2v_PRESET SYSTEM \"/etc/passwd\">\r\n");
        }, Outcome::rejected, {} },
    BadFileCase { "selfReferringEntity", [] (const juce::File&)
        {
            // The entity expands to itself twice, so expanding it would never end; Drive's value
            // is that entity.
            return document ("DIREVEZUZU2v_PRESET", allParams ({ { "Drive", "&a;" } }),
                             "<!DOCTYPE DIREVEZUZU2v_PRESET [<!ENTITY a \"&a;&a;\">]>\r\n");
        }, Outcome::rejected, {} },
    BadFileCase { "repeatedAttribute", [] (auto&)
        {
            // The value text closes the attribute and opens a second one, giving Density two value
            // attributes. The case expects a refusal rather than either value being used.
            return document ("DIREVEZUZU2v_PRESET", allParams ({ { "Density", "10.0\" value=\"90.0" } }));
        }, Outcome::rejected, {} },
    BadFileCase { "instructionInsideRoot", [] (auto&)
        {
            // A processing instruction and stray text sit inside the root, ahead of otherwise
            // valid PARAM lines.
            return document ("DIREVEZUZU2v_PRESET", "  <?x-note ?>text\r\n" + allParams ({ { "Drive", "1.0" } }));
        }, Outcome::rejected, {} },
    BadFileCase { "unclosedCharacterReference", [] (auto&)
        {
            // A character reference without its closing semicolon trails the root element.
            return document ("DIREVEZUZU2v_PRESET", allParams ({ { "Drive", "1.0" } })) + "&#x10F";
        }, Outcome::rejected, {} },
    BadFileCase { "onlyAByteOrderMark", [] (auto&) { return juce::String::charToString (0xfeff); }, Outcome::rejected, {} },
    BadFileCase { "overlongSequence", [] (auto&)
        {
            // The bytes after PAR are the overlong sequence the case is named for. They sit in an
            // element name after sixteen valid PARAM lines.
            const auto text = document ("DIREVEZUZU2v_PRESET", allParams ({ { "Drive", "1.0" } }) + "  <PAR\xc0\xb2 id=\"x\"/>\r\n");
            // Copied byte for byte: the string classes would re-encode the sequence otherwise.
            const auto* bytes = text.toRawUTF8();
            return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
        }, Outcome::rejected, {} },
    BadFileCase { "deeplyNested", [] (auto&) { return deeplyNested (200000); }, Outcome::rejected, {} },
    BadFileCase { "tooLarge", [] (auto&)
        {
            // The sixteen-character comment repeated 70000 times adds 1,120,000 bytes to an
            // otherwise valid document, so only its size can cause the refusal.
            return document ("DIREVEZUZU2v_PRESET", allParams() + juce::String::repeatedString ("<!-- padding -->", 70000));
        }, Outcome::rejected, {} },
    BadFileCase { "allDefaults", [] (auto&) { return document ("DIREVEZUZU2v_PRESET", allParams()); }, Outcome::loaded,
        { { TvParam::drive, 25.0f }, { TvParam::density, 50.0f }, { TvParam::lufsTarget, -16.0f }, { TvParam::codec, 0.0f },
          { TvParam::masterOut, 0.0f } } },
    BadFileCase { "missingParam", [] (auto&) { return document ("DIREVEZUZU2v_PRESET", allParams ({}, "Drive")); }, Outcome::loaded,
        { { TvParam::density, 50.0f }, { TvParam::lufsTarget, -16.0f }, { TvParam::codec, 0.0f }, { TvParam::masterOut, 0.0f } } },
    BadFileCase { "duplicateParam", [] (auto&)
        {
            // Density appears first as 10 and then as 90, and Detail first at its default and then
            // as 44. The expected values show that the later line wins in each pair.
            return document ("DIREVEZUZU2v_PRESET", param ("Density", "10.0") + allParams ({ { "Density", "90.0" } }) + param ("Detail", "44.0"));
        }, Outcome::loaded,
        { { TvParam::drive, 25.0f }, { TvParam::density, 90.0f }, { TvParam::detail, 44.0f }, { TvParam::lufsTarget, -16.0f },
          { TvParam::codec, 0.0f }, { TvParam::masterOut, 0.0f } } },
    BadFileCase { "outOfRange", [] (auto&)
        {
            // Each value lies past its range and is expected to be clamped to the nearer end.
            // Drive 100 becomes 35, Density -5 becomes 0, LUFS Target -99 becomes -30, CODEC 7
            // becomes 3 and Master Out 12 becomes 0.
            return document ("DIREVEZUZU2v_PRESET", allParams ({ { "Drive", "100.0" }, { "Density", "-5" }, { "LUFS Target", "-99" },
                                                                 { "CODEC", "7" }, { "Master Out", "12" } }));
        }, Outcome::loaded,
        { { TvParam::drive, 35.0f }, { TvParam::density, 0.0f }, { TvParam::lufsTarget, -30.0f }, { TvParam::codec, 3.0f },
          { TvParam::masterOut, 0.0f } } },
    BadFileCase { "notNumbers", [] (auto&)
        {
            // Text that is not a finite number gives the table default, not the value set before
            // the load, so Drive ends at 25 rather than 12.5. Lows "3dB" ends at 0, so a number
            // followed by text is not read as 3.
            return document ("DIREVEZUZU2v_PRESET", allParams ({ { "Drive", "nan" }, { "Density", "inf" }, { "LUFS Target", "-inf" },
                                                                 { "CODEC", "two" }, { "Master Out", "1e999" }, { "Lows", "3dB" } }));
        }, Outcome::loaded,
        { { TvParam::drive, 25.0f }, { TvParam::density, 50.0f }, { TvParam::lufsTarget, -16.0f }, { TvParam::codec, 0.0f },
          { TvParam::masterOut, 0.0f }, { TvParam::lows, 0.0f } } }),
    [] (const ::testing::TestParamInfo<BadFileCase>& caseInfo) { return std::string (caseInfo.param.label); });
// clang-format on

TEST_F (PresetTest, AMissingParameterKeepsItsValueThroughALaterSaveAndLoad)
{
    // Drive is set away from its default of 25 so that a file lacking Drive shows whether the load
    // keeps 12.5.
    setValue (TvParam::drive, 12.5f);

    const auto partial = scratch.getChildFile ("NoDrive.tprst");
    writeFile (partial, document ("DIREVEZUZU2v_PRESET", allParams ({}, "Drive")));
    ASSERT_TRUE (manager().loadPresetFromFile (partial));
    EXPECT_FLOAT_EQ (value (TvParam::drive), 12.5f);

    // Saved and loaded back after another preset: Drive does not drop to its default.
    const auto file = presetFolder.getChildFile ("Kept.tprst");
    // The saved file must carry the kept Drive. After Medium_-10LUFS sets Drive to 20, only a
    // Drive line in Kept can bring back 12.5.
    ASSERT_TRUE (manager().savePreset ("Kept", file));
    ASSERT_TRUE (manager().loadDefaultPreset ("Medium_-10LUFS"));
    ASSERT_TRUE (manager().loadPreset ("Kept"));
    EXPECT_FLOAT_EQ (value (TvParam::drive), 12.5f);
}

TEST_F (PresetTest, FilesThatAreNotRegularFilesAreNotRead)
{
    const auto stateBefore = stateText();
    events.clear();

    // Two device files, a folder, a missing file and the empty File; reading /dev/zero would never
    // reach an end.
    for (const auto& file : { juce::File ("/dev/zero"), juce::File ("/dev/null"), scratch,
                              scratch.getChildFile ("absent.tprst"), juce::File() })
    {
        EXPECT_FALSE (manager().loadPresetFromFile (file)) << file.getFullPathName();
        // The static reader must turn each of them down as well, returning a result that is not
        // valid.
        EXPECT_FALSE (PresetManager::readPresetFile (file).isValid()) << file.getFullPathName();
    }

    EXPECT_EQ (stateText(), stateBefore);
    EXPECT_TRUE (events.empty());
}

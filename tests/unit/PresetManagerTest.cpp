/*
 * Drives the preset manager through a real processor. It covers factory presets and their values,
 * the single host program, and stepping through factory and user lists with wrap-around. It also
 * covers saving, reloading and importing user files, failing saves and folders, names that would
 * leave the preset folder, paths restored from a host project, listener order, and what the engine
 * receives after a load or save. Most tests use the PresetTest fixture, whose log records listener
 * calls as entries such as "test:changed:Name". factoryTable gives each factory preset's expected
 * values in parameter row order, and expectValues checks a whole row at once.
 */
#include "PresetTestSupport.h"

#include <csignal>
#include <sys/resource.h>

namespace
{
// The factory presets' values, by parameter row (table order): Drive, Freeze Gate Threshold,
// Density, Detail, Lows, Highs, Tolvarine Bass, Gate to Zero, LUFS Target, LUFS Drive,
// AES Loudness Mode, 60 second Window, True Peak dBFS, Master Out, CODEC, Mono Bass.
struct FactoryRow
{
    // The name passed to loadDefaultPreset and expected back from getCurrentPreset.
    const char* name;
    // One value per parameter row, in the order listed above.
    std::array<float, numTvParams> values;
};

// clang-format off
const FactoryRow factoryTable[] = {
    { "default_-16LUFS",          { 25.0f, -55.0f, 50.0f, 33.0f, 0.0f,  0.0f, 0.0f, 1.0f, -16.0f,  0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "QZ_Smooth_-10LUFS",        { 22.5f, -53.0f, 20.0f, 50.0f, 0.0f,  0.0f, 1.0f, 0.0f, -10.0f,  0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "QZ_Smooth_-16LUFS",        { 22.5f, -53.0f, 20.0f, 50.0f, 0.0f,  0.0f, 1.0f, 0.0f, -16.0f,  0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Heavy_-10LUFS",            { 25.0f, -55.0f, 77.0f, 40.0f, 2.0f,  0.5f, 0.0f, 1.0f, -10.0f,  0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Heavy_-16LUFS",            { 25.0f, -55.0f, 77.0f, 40.0f, 2.0f,  0.5f, 0.0f, 1.0f, -16.0f,  0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Hi_Energy_-10LUFS",        { 25.0f, -55.0f, 80.0f, 76.0f, 2.0f, -0.5f, 1.0f, 1.0f, -10.0f,  0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Hi_Energy_-16LUFS",        { 25.0f, -55.0f, 80.0f, 76.0f, 2.0f, -0.5f, 1.0f, 1.0f, -16.0f,  0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Light_-10LUFS",            { 21.5f, -60.0f, 18.0f,  8.0f, 0.0f, -1.0f, 0.0f, 1.0f, -10.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Light_-16LUFS",            { 21.5f, -60.0f, 18.0f,  8.0f, 0.0f, -1.0f, 0.0f, 1.0f, -16.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Low_-10LUFS",              { 25.0f, -55.0f, 30.0f, 33.0f, 0.0f,  0.0f, 0.0f, 1.0f, -10.0f, -5.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Low_-16LUFS",              { 25.0f, -55.0f, 30.0f, 33.0f, 0.0f,  0.0f, 0.0f, 1.0f, -16.0f, -5.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Medium_-10LUFS",           { 20.0f, -55.0f, 50.0f, 10.0f, 0.5f, -1.0f, 0.0f, 1.0f, -10.0f,  0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "Medium_-16LUFS",           { 20.0f, -55.0f, 50.0f, 10.0f, 0.5f, -1.0f, 0.0f, 1.0f, -16.0f,  0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "TalkShow_Hot_-10LUFS",     { 27.0f, -53.0f, 80.0f, 38.0f, 0.5f,  0.0f, 0.0f, 1.0f, -10.0f,  0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "TalkShow_Hot_-16LUFS",     { 27.0f, -53.0f, 80.0f, 38.0f, 0.5f,  0.0f, 0.0f, 1.0f, -16.0f,  0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "TalkShow_Natural_-10LUFS", { 21.0f, -53.0f, 41.0f, 51.0f, 0.0f, -1.5f, 0.0f, 1.0f, -10.0f,  0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
    { "TalkShow_Natural_-16LUFS", { 21.0f, -53.0f, 41.0f, 51.0f, 0.0f, -1.5f, 0.0f, 1.0f, -16.0f,  0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f } },
};
// clang-format on

void expectValues (const std::array<float, numTvParams>& actual, const std::array<float, numTvParams>& expected,
                   const std::string& context)
{
    // Each failure carries the context and the parameter's id, so it names both the preset and the
    // parameter.
    for (size_t row = 0; row < expected.size(); ++row)
        EXPECT_FLOAT_EQ (actual[row], expected[row]) << context << ", " << tvParamIDs[row];
}

// Distinct in-range values for every parameter, none of them a default or a factory value.
const std::array<float, numTvParams> userValues { 12.5f,  -42.0f, 64.0f, 71.0f, -2.3f, 1.7f,  1.0f, 0.0f,
                                                  -23.0f, 2.4f,   1.0f,  1.0f,  -2.2f, -6.5f, 2.0f, 1.0f };
} // namespace

//==============================================================================
TEST_F (PresetTest, FactoryPresetsLoadTheirValuesAndKeepTheEditorProperties)
{
    // The editor at another size, on the Loudness tab, bypassed, metering the output.
    state().setProperty (IDs::sizeRatio, 1.2, nullptr);
    state().setProperty (IDs::selectedTab, 1, nullptr);
    // Bypass and meters are switched through the processor, which sets the state properties and,
    // for bypass, the processor's own flag. One meter is turned on and the other off, so a load
    // that reset either would show.
    processor->toggleBypassState (true);
    processor->toggleLevelsMeter (true, processingTab);
    processor->toggleLevelsMeter (false, loudnessTab);

    for (const auto& row : factoryTable)
    {
        // Cleared for each preset so that events.back() is this load's change notice.
        events.clear();
        ASSERT_TRUE (manager().loadDefaultPreset (row.name)) << row.name;

        expectValues (values(), row.values, row.name);
        // Editor size, tab, bypass and meter properties live in the same state tree, yet every
        // factory load must leave them as they were.
        EXPECT_DOUBLE_EQ (static_cast<double> (state().getProperty (IDs::sizeRatio)), 1.2);
        EXPECT_EQ (static_cast<int> (state().getProperty (IDs::selectedTab)), 1);
        EXPECT_TRUE (static_cast<bool> (state().getProperty (IDs::bypassToggle)));
        EXPECT_TRUE (processor->bypassFlag.get());
        EXPECT_TRUE (static_cast<bool> (state().getProperty (IDs::levelsToggleA)));
        EXPECT_FALSE (static_cast<bool> (state().getProperty (IDs::levelsToggleB)));

        EXPECT_TRUE (manager().isPresetDefault());
        EXPECT_EQ (manager().getCurrentPreset(), juce::String (row.name));
        EXPECT_EQ (state().getProperty (IDs::currentPreset).toString(), juce::String (row.name));
        EXPECT_EQ (events.back(), "test:changed:" + std::string (row.name));

        // The state keeps its type and one PARAM child per parameter.
        EXPECT_TRUE (state().hasType (IDs::DIREVEZUZU2v_PRESET));
        EXPECT_EQ (state().getNumChildren(), numTvParams);
    }
}

TEST_F (PresetTest, DefaultPresetIsTheParameterTableDefaults)
{
    std::array<float, numTvParams> defaults {};
    // The table defaults are copied into a std::array so that expectValues can compare them.
    std::copy (tvParamDefaults.begin(), tvParamDefaults.end(), defaults.begin());

    expectValues (values(), defaults, "new processor");
    // A new processor starts on default_-16LUFS, flagged as a factory preset.
    EXPECT_EQ (manager().getCurrentPreset(), "default_-16LUFS");
    EXPECT_TRUE (manager().isPresetDefault());

    // Loading another preset and then default_-16LUFS shows that the factory document itself holds
    // the table defaults, not just the start-up state.
    ASSERT_TRUE (manager().loadDefaultPreset ("Heavy_-10LUFS"));
    ASSERT_TRUE (manager().loadDefaultPreset ("default_-16LUFS"));
    expectValues (values(), defaults, "default_-16LUFS");
}

// The plug-in offers one program, the setting in use; a host that lists programs shows it by the
// current preset's name, which follows loads and saves, or by the plug-in's name when there is none.
TEST_F (PresetTest, TheOneProgramIsNamedAfterTheCurrentPreset)
{
    EXPECT_EQ (processor->getNumPrograms(), 1);
    // The single program's name is the current preset's name.
    EXPECT_EQ (processor->getProgramName (0), "default_-16LUFS");

    ASSERT_TRUE (manager().loadDefaultPreset ("Heavy_-10LUFS"));
    EXPECT_EQ (processor->getProgramName (0), "Heavy_-10LUFS");

    ASSERT_TRUE (manager().savePreset ("Evening News", presetFolder.getChildFile ("Evening News.tprst")));
    EXPECT_EQ (processor->getProgramName (0), "Evening News");

    // A name of only spaces counts as none, so the plug-in's own name is shown.
    state().setProperty (IDs::currentPreset, "  ", nullptr);
    EXPECT_EQ (processor->getProgramName (0), "DirevezuzU2v");

    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST_F (PresetTest, FactoryListIsSortedIgnoringCaseAndStepsWithWrapAround)
{
    // Sorting ignores case, so default_-16LUFS comes first. A plain byte comparison would put its
    // lower-case d after every upper-case name.
    EXPECT_EQ (manager().getDefultPresets(), factoryOrder);

    ASSERT_TRUE (manager().loadDefaultPreset ("default_-16LUFS"));

    // Starting from the first entry, step n lands on index n mod size. The final step, where n
    // equals size, wraps back to index 0.
    for (int step = 1; step <= factoryOrder.size(); ++step)
    {
        manager().loadNextPreset();
        EXPECT_EQ (manager().getCurrentPreset(), factoryOrder[step % factoryOrder.size()]);
    }

    // After the wrap the first entry is current again, so stepping back walks from the last index
    // down to 0.
    for (int step = factoryOrder.size() - 1; step >= 0; --step)
    {
        manager().loadPreviousPreset();
        EXPECT_EQ (manager().getCurrentPreset(), factoryOrder[step]);
    }

    manager().loadPreviousPreset();
    // Previous from the first entry wraps to the last one.
    EXPECT_EQ (manager().getCurrentPreset(), factoryOrder[factoryOrder.size() - 1]);
    // The values follow the name: factoryTable[16], TalkShow_Natural_-16LUFS, is also last in
    // case-insensitive order.
    expectValues (values(), factoryTable[16].values, "after stepping back from the first");

    // A current name that is not in the list: next loads the first, previous the last.
    state().setProperty (IDs::currentPreset, "no such preset", nullptr);
    manager().loadNextPreset();
    EXPECT_EQ (manager().getCurrentPreset(), factoryOrder[0]);
    // Set again because the step above made the current name valid.
    state().setProperty (IDs::currentPreset, "no such preset", nullptr);
    manager().loadPreviousPreset();
    EXPECT_EQ (manager().getCurrentPreset(), factoryOrder[factoryOrder.size() - 1]);

    // Unknown factory names do nothing.
    events.clear();
    // Lookup is exact: a lower-case spelling of a real name fails, an empty name fails, and no
    // listener hears anything.
    EXPECT_FALSE (manager().loadDefaultPreset ("heavy_-10lufs"));
    EXPECT_FALSE (manager().loadDefaultPreset ({}));
    EXPECT_TRUE (events.empty());
}

//==============================================================================
TEST_F (PresetTest, SaveListLoadAndReloadRoundTrip)
{
    for (int row = 0; row < numTvParams; ++row)
        setValue (row, userValues[static_cast<size_t> (row)]);

    const auto file = presetFolder.getChildFile ("My Preset.tprst");
    events.clear();
    ASSERT_TRUE (manager().savePreset ("My Preset", file));

    // A save sends only the change notice, without the started and finished pair that a load
    // sends.
    EXPECT_EQ (events, (std::vector<std::string> { "test:changed:My Preset" }));
    EXPECT_EQ (manager().getCurrentPreset(), "My Preset");
    EXPECT_FALSE (manager().isPresetDefault());
    // The currentPresetDirectory property holds the saved file's full path, not its folder.
    EXPECT_EQ (state().getProperty (IDs::currentPresetDirectory).toString(), file.getFullPathName());
    EXPECT_EQ (manager().getUserPresets(), juce::StringArray ("My Preset"));

    // The file names itself and is laid out as the framework writes XML.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DIREVEZUZU2v_PRESET"));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.6");
    EXPECT_EQ (xml->getStringAttribute ("currentPreset"), "My Preset");
    EXPECT_EQ (xml->getStringAttribute ("currentPresetDirectory"), file.getFullPathName());
    EXPECT_EQ (xml->getStringAttribute ("isDefaultPreset"), "0");
    // Writing the parsed document back gives the file's exact text. So the file is the framework's
    // own XML output with nothing added.
    EXPECT_EQ (xml->toString(), text);

    // Load it back by name after other values were set.
    ASSERT_TRUE (manager().loadDefaultPreset ("Light_-10LUFS"));
    ASSERT_TRUE (manager().loadPreset ("My Preset"));
    expectValues (values(), userValues, "loaded by name");
    EXPECT_EQ (manager().getCurrentPreset(), "My Preset");
    EXPECT_FALSE (manager().isPresetDefault());

    // Reload discards the edits made since.
    setValue (TvParam::drive, 3.0f);
    setValue (TvParam::codec, 0.0f);
    ASSERT_TRUE (manager().reloadCurrentPreset());
    expectValues (values(), userValues, "reloaded");

    // A factory preset reloads from its document.
    ASSERT_TRUE (manager().loadDefaultPreset ("Medium_-16LUFS"));
    setValue (TvParam::density, 99.0f);
    ASSERT_TRUE (manager().reloadCurrentPreset());
    expectValues (values(), factoryTable[12].values, "factory reload");
}

TEST_F (PresetTest, UserPresetsStepInCaseInsensitiveOrderWithWrapAround)
{
    // Saving charlie last leaves it as the current preset.
    for (const auto* name : { "bravo", "Alpha", "charlie" })
        ASSERT_TRUE (manager().savePreset (name, presetFolder.getChildFile (juce::String (name) + ".tprst")));

    // Not presets: another extension, a folder, a leftover temporary file.
    writeFile (presetFolder.getChildFile ("notes.txt"), "x");
    // A folder whose name ends in the preset extension must not be listed as a preset.
    ASSERT_TRUE (presetFolder.getChildFile ("folder.tprst").createDirectory().wasOk());

    // Only the three saved files are listed; notes.txt and the folder are left out.
    EXPECT_EQ (manager().getUserPresets(), juce::StringArray ("Alpha", "bravo", "charlie"));
    EXPECT_EQ (manager().getCurrentPreset(), "charlie");

    // Next from the last user preset wraps to the first one, Alpha.
    manager().loadNextPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "Alpha");
    manager().loadNextPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "bravo");
    // Two steps back from bravo pass Alpha and wrap to charlie.
    manager().loadPreviousPreset();
    manager().loadPreviousPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "charlie");
    // With a user preset current, stepping stays in the user list and the factory flag stays off.
    EXPECT_FALSE (manager().isPresetDefault());
}

TEST_F (PresetTest, LoadingAFileFromElsewhereCopiesItIntoThePresetFolder)
{
    for (int row = 0; row < numTvParams; ++row)
        setValue (row, userValues[static_cast<size_t> (row)]);

    const auto outside = scratch.getChildFile ("Imported.tprst");
    // The file is saved in scratch, outside the preset folder, and another preset is then loaded
    // so the import has values to replace.
    ASSERT_TRUE (manager().savePreset ("Imported", outside));
    ASSERT_TRUE (manager().loadDefaultPreset ("Heavy_-16LUFS"));

    // The import copies the file byte for byte into the preset folder and records the copy's path.
    ASSERT_TRUE (manager().loadPresetFromFile (outside));
    const auto copy = presetFolder.getChildFile ("Imported.tprst");
    EXPECT_EQ (bytesOf (copy), bytesOf (outside));
    EXPECT_EQ (state().getProperty (IDs::currentPresetDirectory).toString(), copy.getFullPathName());
    EXPECT_EQ (manager().getCurrentPreset(), "Imported");
    expectValues (values(), userValues, "imported");

    // With a file of that name already in the folder, the current path stays the outside file.
    ASSERT_TRUE (manager().loadPresetFromFile (outside));
    EXPECT_EQ (state().getProperty (IDs::currentPresetDirectory).toString(), outside.getFullPathName());
}

TEST_F (PresetTest, AFailedCopyLeavesTheBookkeepingOnTheLoadedFile)
{
    const auto outside = scratch.getChildFile ("Blocked.tprst");
    ASSERT_TRUE (manager().savePreset ("Blocked", outside));

    // A folder of that name in the preset folder: no file can be copied there, also not by root.
    const auto blocker = presetFolder.getChildFile ("Blocked.tprst");
    // A folder, holding a file so that it is not empty, takes the name the copy would need.
    ASSERT_TRUE (blocker.createDirectory().wasOk());
    writeFile (blocker.getChildFile ("keep"), "x");

    // The copy fails, yet the load itself succeeds and the outside file is still there.
    ASSERT_TRUE (manager().loadPresetFromFile (outside));
    EXPECT_EQ (state().getProperty (IDs::currentPresetDirectory).toString(), outside.getFullPathName());
    EXPECT_EQ (manager().getCurrentPreset(), "Blocked");
    EXPECT_TRUE (outside.existsAsFile());

    // and reload finds it.
    ASSERT_TRUE (manager().loadDefaultPreset ("Low_-10LUFS"));
    state().setProperty (IDs::isDefaultPreset, false, nullptr);
    state().setProperty (IDs::currentPresetDirectory, outside.getFullPathName(), nullptr);
    EXPECT_TRUE (manager().reloadCurrentPreset());
}

//==============================================================================
// A save that cannot be completed reports failure, keeps the old file and changes nothing else.
class PresetSaveFailureTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();

        // After a fatal failure in the base setup, the fixture's members cannot be relied on, so
        // the rest of the setup is skipped.
        if (HasFatalFailure())
            return;

        // An existing preset file whose bytes every failed save must leave untouched.
        target = presetFolder.getChildFile ("Keep.tprst");
        ASSERT_TRUE (manager().savePreset ("Keep", target));
        oldBytes = bytesOf (target);
        ASSERT_GT (oldBytes.getSize(), 0u);

        // An edited factory preset is then current. A save that went through would change the
        // current name, the factory flag and the file.
        ASSERT_TRUE (manager().loadDefaultPreset ("Hi_Energy_-10LUFS"));
        setValue (TvParam::drive, 9.5f);
        stateBefore = stateText();
        events.clear();
    }

    void expectNothingChanged()
    {
        EXPECT_EQ (bytesOf (target), oldBytes);
        EXPECT_EQ (stateText(), stateBefore);
        EXPECT_EQ (manager().getCurrentPreset(), "Hi_Energy_-10LUFS");
        EXPECT_TRUE (manager().isPresetDefault());
        EXPECT_TRUE (events.empty());

        // No temporary file is left behind, and nothing new is listed as a preset.
        EXPECT_EQ (
            presetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
            1);
        // Counting again with hidden files included catches a leftover hidden temporary file that
        // the first count skips. In both counts Keep.tprst must be the only entry.
        EXPECT_EQ (presetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (manager().getUserPresets(), juce::StringArray ("Keep"));
    }

    // The file saved in SetUp, its bytes at that point, and the state text once the edited factory
    // preset is in force.
    juce::File target;
    juce::MemoryBlock oldBytes;
    juce::String stateBefore;
};

TEST_F (PresetSaveFailureTest, AWriteCutShortKeepsTheOldFile)
{
    // A file-size limit cuts every write short, for root as well. The signal it raises is ignored,
    // so the write just fails.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit; with the signal ignored,
    // the write returns an error instead.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);

    rlimit limited = saved;
    // A limit of 100 bytes is less than the XML declaration, root line and sixteen PARAM lines
    // that a preset file needs.
    limited.rlim_cur = 100;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    const auto saved_ok = manager().savePreset ("Keep", target);

    // The limit and the handler are restored before any check, so a failed expectation cannot
    // leave later tests under the limit.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved_ok);
    expectNothingChanged();
}

TEST_F (PresetSaveFailureTest, AFolderThatCannotExistFailsTheSave)
{
    // A folder below a regular file can be created by nobody.
    const auto plainFile = scratch.getChildFile ("plain");
    writeFile (plainFile, "not a folder");

    // The target sits below a regular file, so its folder cannot be created.
    EXPECT_FALSE (manager().savePreset ("Keep", plainFile.getChildFile ("Keep.tprst")));
    EXPECT_FALSE (manager().savePreset ("Keep", presetFolder)); // the target is a folder
    EXPECT_FALSE (manager().savePreset ({}, target)); // no name: nothing happens
    expectNothingChanged();
}

TEST (PresetFolder, AManagerOnAFolderThatCannotBeCreatedStillWorksWithFactoryPresets)
{
    DirevezuzU2vAudioProcessor processor;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto plainFile = home.getChildFile ("preset-folder-blocker");
    // A regular file in the home folder takes the place where the manager's preset folder would
    // need a directory.
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    PresetManager manager (processor.apvts, plainFile.getChildFile ("Presets"));
    // The folder cannot be created, yet the manager lists no user presets, still loads a factory
    // preset, and refuses to save.
    EXPECT_FALSE (manager.getPresetFolder().isDirectory());
    EXPECT_TRUE (manager.getUserPresets().isEmpty());
    EXPECT_TRUE (manager.loadDefaultPreset ("Low_-16LUFS"));
    EXPECT_FALSE (manager.savePreset ("x", manager.getPresetFolder().getChildFile ("x.tprst")));
    // The refused save leaves the factory preset current.
    EXPECT_EQ (manager.getCurrentPreset(), "Low_-16LUFS");
    // EXPECT failures do not stop the test, so the blocker is removed whenever the ASSERT above
    // has passed.
    plainFile.deleteFile();
}

TEST (PresetFolder, IsTheUserConfigurationFolderOnLinux)
{
    // The expected folder is the framework's per-user application data location plus a vendor and
    // product path.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("VexalAudio/DirevezuzU2v/Presets");
    EXPECT_EQ (PresetManager::getDefaultDirectory(), expected);
    EXPECT_TRUE (expected.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
}

//==============================================================================
TEST_F (PresetTest, NamesThatCouldLeaveThePresetFolderAreRefused)
{
    // A valid preset just outside the folder, which a path built from the name would reach.
    ASSERT_TRUE (manager().savePreset ("escape", presetFolder.getParentDirectory().getChildFile ("escape.tprst")));
    ASSERT_TRUE (manager().loadDefaultPreset ("Heavy_-10LUFS"));
    const auto before = stateText();
    events.clear();

    // Each name must make getUserPresetFile return an empty File and loadPreset fail. The list
    // covers parent and current folder references, both separators, an absolute path, a newline
    // and tilde forms.
    for (const auto* name :
         { "../escape", "..", ".", "a/b", "..\\escape", "/etc/passwd", "sub/../../escape", "x\ny", "~root", "~" })
    {
        EXPECT_EQ (manager().getUserPresetFile (name), juce::File()) << name;
        EXPECT_FALSE (manager().loadPreset (name)) << name;
    }

    EXPECT_EQ (stateText(), before);
    EXPECT_TRUE (events.empty());
    // An ordinary name containing a space maps to that name plus .tprst in the preset folder.
    EXPECT_EQ (manager().getUserPresetFile ("Fine name"), presetFolder.getChildFile ("Fine name.tprst"));

    // Dots inside one file name lead nowhere else.
    ASSERT_TRUE (manager().savePreset ("Loud..Quiet", presetFolder.getChildFile ("Loud..Quiet.tprst")));
    ASSERT_TRUE (manager().loadDefaultPreset ("Heavy_-10LUFS"));
    EXPECT_TRUE (manager().loadPreset ("Loud..Quiet"));
    EXPECT_EQ (manager().getCurrentPreset(), "Loud..Quiet");
}

TEST_F (PresetTest, ReloadTakesOnlyARegularPresetFileFromAHostProject)
{
    const auto good = scratch.getChildFile ("Good.tprst");
    for (int row = 0; row < numTvParams; ++row)
        setValue (row, userValues[static_cast<size_t> (row)]);
    ASSERT_TRUE (manager().savePreset ("Good", good));

    const auto notAPreset = scratch.getChildFile ("text.tprst");
    // A file with the preset extension whose text is not XML.
    writeFile (notAPreset, "hello");

    // A host project naming each path as the current user preset.
    auto restore = [this] (const juce::String& path)
    {
        // Builds a host blob from the current state with the three bookkeeping properties
        // replaced, and passes it to setStateInformation as a host reopening a project would.
        auto tree = processor->apvts.copyState();
        tree.setProperty (IDs::currentPreset, "Anything", nullptr);
        tree.setProperty (IDs::isDefaultPreset, false, nullptr);
        tree.setProperty (IDs::currentPresetDirectory, path, nullptr);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
        processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    };

    ASSERT_TRUE (manager().loadDefaultPreset ("TalkShow_Hot_-16LUFS"));

    // A device, a folder, a bare relative name (even though scratch holds a good file of that
    // name), a non-XML file, an empty path and a missing file. Each reload must fail and change
    // nothing.
    for (const auto& path :
         { juce::String ("/dev/zero"), scratch.getFullPathName(), juce::String ("Good.tprst"),
           notAPreset.getFullPathName(), juce::String(), scratch.getChildFile ("missing.tprst").getFullPathName() })
    {
        restore (path);
        const auto before = stateText();
        events.clear();
        EXPECT_FALSE (manager().reloadCurrentPreset()) << path;
        EXPECT_EQ (stateText(), before) << path;
        EXPECT_TRUE (events.empty()) << path;
    }

    // The saved regular preset file is the one path that is accepted.
    restore (good.getFullPathName());
    EXPECT_TRUE (manager().reloadCurrentPreset());
    expectValues (values(), userValues, "reloaded from the project's path");
}

//==============================================================================
TEST_F (PresetTest, ListenersHearTheMostRecentlyAddedFirst)
{
    // The fixture's recorder is taken off so that only the two labelled recorders log.
    manager().removeListener (&recorder);
    PresetEventRecorder first { events, "first" }, second { events, "second" };
    manager().addListener (&first);
    manager().addListener (&second);
    manager().addListener (&first); // already present: not added twice

    ASSERT_TRUE (manager().loadDefaultPreset ("Low_-10LUFS"));
    // The newest listener hears each notice first. A load sends started, finished and then
    // changed.
    EXPECT_EQ (events,
               (std::vector<std::string> { "second:started", "first:started", "second:finished", "first:finished",
                                           "second:changed:Low_-10LUFS", "first:changed:Low_-10LUFS" }));

    events.clear();
    ASSERT_TRUE (manager().savePreset ("Saved", presetFolder.getChildFile ("Saved.tprst")));
    EXPECT_EQ (events, (std::vector<std::string> { "second:changed:Saved", "first:changed:Saved" }));

    // After second is removed, only first hears the load by name.
    manager().removeListener (&second);
    events.clear();
    ASSERT_TRUE (manager().loadPreset ("Saved"));
    EXPECT_EQ (events, (std::vector<std::string> { "first:started", "first:finished", "first:changed:Saved" }));
    // The fixture's recorder is put back as it was before the test.
    manager().removeListener (&first);
    manager().addListener (&recorder);
}

TEST_F (PresetTest, TheProcessorSendsEveryParameterInTheBlockAfterALoadOrSave)
{
    using Setting = TolvarineProcessor::Setting;
    auto& engine = processor->getTolvarineProcessor();
    // 48 kHz with 256-sample blocks, matching the buffer below.
    processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    auto runBlock = [&]
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    };

    auto writes = [&]
    {
        // Reads each setting's write counter from the engine.
        std::array<uint32_t, Setting::numSettings> counts {};
        for (int s = 0; s < Setting::numSettings; ++s)
            counts[static_cast<size_t> (s)] = engine.getSettingWrites (static_cast<Setting> (s));
        return counts;
    };

    // Counts the settings whose counter rose since the snapshot, that is, the settings sent at
    // least once.
    auto sentSince = [&] (const std::array<uint32_t, Setting::numSettings>& before)
    {
        const auto now = writes();
        int sent = 0;
        for (size_t s = 0; s < now.size(); ++s)
            sent += now[s] > before[s] ? 1 : 0;
        return sent;
    };

    // One block is run before measuring, so the counts start after the first processing.
    runBlock();

    // An ordinary block leaves out the eight decibel settings that did not change.
    auto before = writes();
    runBlock();
    EXPECT_EQ (sentSince (before), 8);

    // The defaults again: nothing changes, yet the next block sends all sixteen, once.
    ASSERT_TRUE (manager().loadDefaultPreset ("default_-16LUFS"));
    before = writes();
    runBlock();
    // All sixteen settings are sent even though their values equal the ones already in force.
    EXPECT_EQ (sentSince (before), 16);
    before = writes();
    runBlock();
    EXPECT_EQ (sentSince (before), 8);

    // A save does the same.
    ASSERT_TRUE (manager().savePreset ("Sent", presetFolder.getChildFile ("Sent.tprst")));
    before = writes();
    runBlock();
    EXPECT_EQ (sentSince (before), 16);

    // and the values that arrive are the preset's.
    ASSERT_TRUE (manager().loadDefaultPreset ("Hi_Energy_-10LUFS"));
    runBlock();
    // Hi_Energy_-10LUFS sets Drive to 25 dB, which arrives as a linear gain.
    EXPECT_FLOAT_EQ (static_cast<float> (engine.getSetting (Setting::drive)), juce::Decibels::decibelsToGain (25.0f));
    // Density 80 arrives as 0.8, the percentage divided by 100.
    EXPECT_FLOAT_EQ (static_cast<float> (engine.getSetting (Setting::density)), 0.8f);
    EXPECT_FLOAT_EQ (static_cast<float> (engine.getSetting (Setting::lows)), juce::Decibels::decibelsToGain (2.0f));
    // LUFS Target -10 is also sent converted to a gain.
    EXPECT_FLOAT_EQ (static_cast<float> (engine.getSetting (Setting::lufsTarget)),
                     juce::Decibels::decibelsToGain (-10.0f));
    EXPECT_EQ (engine.getSetting (Setting::musicMode), 1.0);
}

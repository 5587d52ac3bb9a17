/*
 * Support for preset-manager tests: the factory preset names in display order, a listener that
 * logs each notification it receives into a shared vector, and a fixture that builds a processor
 * in a home folder of its own. SetUp points HOME at a per-test folder, empties the preset folder
 * below it, builds the processor and only then registers the recorder, so events holds only
 * notifications after construction. TearDown undoes this in reverse order. The value helpers
 * address parameters by row index into tvParamIDs, so a row must lie in 0 to numTvParams - 1.
 */
#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

// The factory presets in the order the user sees them: sorted ignoring case.
inline const juce::StringArray factoryOrder { "default_-16LUFS",
                                              "Heavy_-10LUFS",
                                              "Heavy_-16LUFS",
                                              "Hi_Energy_-10LUFS",
                                              "Hi_Energy_-16LUFS",
                                              "Light_-10LUFS",
                                              "Light_-16LUFS",
                                              "Low_-10LUFS",
                                              "Low_-16LUFS",
                                              "Medium_-10LUFS",
                                              "Medium_-16LUFS",
                                              "QZ_Smooth_-10LUFS",
                                              "QZ_Smooth_-16LUFS",
                                              "TalkShow_Hot_-10LUFS",
                                              "TalkShow_Hot_-16LUFS",
                                              "TalkShow_Natural_-10LUFS",
                                              "TalkShow_Natural_-16LUFS" };

// Records every preset notification a listener receives, tagged with the listener's name.
struct PresetEventRecorder : PresetManager::Listener
{
    // Only a reference to the log is kept, so the vector must outlive the recorder.
    PresetEventRecorder (std::vector<std::string>& logToUse, std::string nameToUse)
        : log (logToUse), name (std::move (nameToUse))
    {
    }

    void presetLoadingStarted() override { log.push_back (name + ":started"); }
    void presetLoadingFinished() override { log.push_back (name + ":finished"); }
    // A change to "Heavy_-10LUFS" seen by a recorder named "test" is logged as
    // "test:changed:Heavy_-10LUFS".
    void currentPresetChanged (const juce::String& preset) override
    {
        log.push_back (name + ":changed:" + preset.toStdString());
    }

    std::vector<std::string>& log;
    std::string name;
};

// A processor with its own preset manager on an empty preset folder below the test's HOME, and a
// scratch folder outside the preset folder.
class PresetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getpwuid may return null, and then the real-home check below is skipped.
        const auto* account = getpwuid (getuid());
        const char* testHome = std::getenv ("HOME");
        ASSERT_NE (testHome, nullptr);
        originalHome = testHome;
        // SetUp deletes folders below HOME, so it refuses to run against the account's real home
        // directory.
        ASSERT_TRUE (account == nullptr || juce::File (originalHome) != juce::File (account->pw_dir))
            << "HOME must point at a scratch folder, not at " << account->pw_dir;

        // A home of this test's own, so that test processes running side by side never share a
        // preset folder.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's names contain "/", which would otherwise nest folders; adding the
        // process id keeps parallel runs of the same test apart.
        const auto testName =
            (juce::String (info->test_suite_name()) + "." + info->name()).replaceCharacters ("/", "_");
        ownHome = juce::File (originalHome)
                      .getChildFile ("preset-tests")
                      .getChildFile (testName + "-" + juce::String (getpid()));
        // Clears leftovers from an earlier run with the same name and process id.
        ownHome.deleteRecursively();
        ASSERT_TRUE (ownHome.createDirectory().wasOk());
        setenv ("HOME", ownHome.getFullPathName().toRawUTF8(), 1);

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // Confirms the toolkit now resolves the home directory from the changed HOME.
        ASSERT_EQ (home, ownHome);

        presetFolder = PresetManager::getDefaultDirectory();
        // Checked before deleting, so the recursive delete never leaves the scratch home.
        ASSERT_TRUE (presetFolder.isAChildOf (home)) << presetFolder.getFullPathName();
        presetFolder.deleteRecursively();

        scratch = home.getChildFile ("preset-test-scratch");
        scratch.deleteRecursively();
        ASSERT_TRUE (scratch.createDirectory().wasOk());

        processor = std::make_unique<DirevezuzU2vAudioProcessor>();
        // The folder was deleted above, so this asserts that constructing the processor created it
        // again.
        ASSERT_TRUE (presetFolder.isDirectory());
        manager().addListener (&recorder);
    }

    void TearDown() override
    {
        // SetUp may have stopped at an assertion before the processor existed.
        if (processor != nullptr)
            manager().removeListener (&recorder);

        // The processor is destroyed while HOME still points at ownHome.
        processor.reset();

        // Empty only when SetUp stopped before changing HOME, so there is nothing to restore or
        // delete.
        if (originalHome.isNotEmpty())
        {
            setenv ("HOME", originalHome.toRawUTF8(), 1);
            ownHome.deleteRecursively();
        }
    }

    PresetManager& manager() { return processor->getPresetManager(); }
    juce::ValueTree& state() { return processor->apvts.state; }

    float value (int row) const
    {
        return processor->apvts.getRawParameterValue (tvParamIDs[static_cast<size_t> (row)])->load();
    }

    std::array<float, numTvParams> values() const
    {
        std::array<float, numTvParams> result {};

        for (int row = 0; row < numTvParams; ++row)
            result[static_cast<size_t> (row)] = value (row);

        return result;
    }

    void setValue (int row, float raw)
    {
        auto* parameter = processor->apvts.getParameter (tvParamIDs[static_cast<size_t> (row)]);
        // raw is in the parameter's own units; convertTo0to1 maps it to the normalised value that
        // setValueNotifyingHost expects.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (raw));
    }

    // The whole state as text, with the parameter values brought up to date first.
    juce::String stateText() { return processor->apvts.copyState().toXmlString(); }

    static void writeFile (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    juce::String originalHome;
    juce::File ownHome;
    juce::File presetFolder;
    juce::File scratch;
    std::unique_ptr<DirevezuzU2vAudioProcessor> processor;
    std::vector<std::string> events;
    // Declared after events, so the log exists before the recorder binds to it and outlives it on
    // destruction.
    PresetEventRecorder recorder { events, "test" };
};

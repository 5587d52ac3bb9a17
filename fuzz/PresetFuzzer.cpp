// Feeds arbitrary bytes to the preset reader, as the text of a preset file on disk and as a
// document in memory, and loads whatever it accepts into a processor through a preset manager.
// Whatever the bytes, nothing may crash; the file and the text must read alike; a load must
// succeed exactly for a preset tree, keep the editor's own properties and leave every parameter
// finite and in range, a state that survives a save and reload, and finite audio.

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct Fixture
{
    Fixture()
    {
        presetFolder.deleteRecursively();
        presetFolder.createDirectory();

        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);

        // Editor properties that differ from every default, so that a load that lost them shows.
        processor.apvts.state.setProperty (IDs::sizeRatio, 1.25, nullptr);
        processor.apvts.state.setProperty (IDs::selectedTab, 2, nullptr);
        processor.apvts.state.setProperty (IDs::levelsToggleA, true, nullptr);
        processor.apvts.state.setProperty (IDs::levelsToggleB, false, nullptr);
        processor.toggleBypassState (true);
        processor.getStateInformation (startState);
    }

    static constexpr int blockSize = 64;

    // A preset folder of the run's own, below the (scratch) home.
    const juce::File presetFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                        .getChildFile ("DirevezuzU2vFuzzPresets-" + juce::String (getpid()));
    const juce::File inputFile = presetFolder.getChildFile ("input" + PresetManager::extension);

    DirevezuzU2vAudioProcessor processor;
    DirevezuzU2vAudioProcessor reloaded;
    PresetManager manager { processor.apvts, presetFolder };
    juce::MemoryBlock startState;
    juce::AudioBuffer<float> buffer { 2, blockSize };
};

Fixture* fixture = nullptr;

bool isPresetTree (const juce::ValueTree& tree)
{
    return tree.isValid() && tree.hasType (IDs::DIREVEZUZU2v_PRESET);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::initialiseJuce();
    fixture = new Fixture();
    std::atexit ([] { fixture->presetFolder.deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    auto& processor = fixture->processor;
    processor.setStateInformation (fixture->startState.getData(), static_cast<int> (fixture->startState.getSize()));

    DZ_FUZZ_CHECK (fixture->inputFile.replaceWithData (data, size), "could not write the input file");
    const auto fromFile = PresetManager::readPresetFile (fixture->inputFile);

    // UTF-8 bytes also as an embedded document, the way the factory presets are read: a file
    // without a byte-order mark reads the same.
    const auto* text = reinterpret_cast<const char*> (data);

    if (juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
    {
        const auto fromText = PresetManager::parsePresetText (juce::String::fromUTF8 (text, static_cast<int> (size)));
        const auto hasByteOrderMark = size >= 2 && (data[0] == 0xef || data[0] == 0xfe || data[0] == 0xff);

        DZ_FUZZ_CHECK (hasByteOrderMark || fromText.isEquivalentTo (fromFile), "a preset file reads differently from its text");
    }

    const auto state = processor.apvts.state;
    const auto sizeRatio = state.getProperty (IDs::sizeRatio);
    const auto selectedTab = state.getProperty (IDs::selectedTab);
    const auto levelsA = state.getProperty (IDs::levelsToggleA);
    const auto levelsB = state.getProperty (IDs::levelsToggleB);
    const auto bypass = state.getProperty (IDs::bypassToggle);

    const auto loaded = fixture->manager.loadPresetFromFile (fixture->inputFile);
    DZ_FUZZ_CHECK (loaded == isPresetTree (fromFile), "a preset loads exactly when it is a preset tree");

    const auto& now = processor.apvts.state;
    DZ_FUZZ_CHECK (now.getProperty (IDs::sizeRatio) == sizeRatio && now.getProperty (IDs::selectedTab) == selectedTab
                       && now.getProperty (IDs::levelsToggleA) == levelsA && now.getProperty (IDs::levelsToggleB) == levelsB
                       && now.getProperty (IDs::bypassToggle) == bypass,
                   "a preset load changed the editor's own properties");

    fuzz_support::checkParameters (processor);
    fuzz_support::checkStateSurvivesRoundTrip (processor, fixture->reloaded);
    fuzz_support::checkAudioStaysFinite (processor, fixture->buffer);
    return 0;
}

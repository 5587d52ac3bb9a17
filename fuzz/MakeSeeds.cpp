// Writes the seed states of the state fuzzer and a preset saved by the plug-in itself into the
// given corpus folders: real documents, so that the fuzzer starts from what hosts and users keep.
//   DirevezuzU2vFuzzSeeds <state corpus folder> <preset corpus folder>

#include "FuzzSupport.h"

#include <iostream>

namespace
{
void setPlain (DirevezuzU2vAudioProcessor& processor, int row, float plain)
{
    auto* parameter = processor.apvts.getParameter (tvParamIDs[static_cast<size_t> (row)]);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void writeState (DirevezuzU2vAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    if (! file.replaceWithData (blob.getData(), blob.getSize()))
        std::cerr << "could not write " << file.getFullPathName() << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <state corpus folder> <preset corpus folder>\n";
        return 2;
    }

    fuzz_support::initialiseJuce();
    const juce::File stateFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File presetFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    {
        DirevezuzU2vAudioProcessor fresh;
        writeState (fresh, stateFolder.getChildFile ("fresh.state"));
    }

    {
        // Every kind of parameter away from its default.
        DirevezuzU2vAudioProcessor edited;
        setPlain (edited, TvParam::drive, 30.5f);
        setPlain (edited, TvParam::lows, -2.3f);
        setPlain (edited, TvParam::tolvarineBass, 1.0f);
        setPlain (edited, TvParam::lufsTarget, -23.0f);
        setPlain (edited, TvParam::truePeak, -2.0f);
        setPlain (edited, TvParam::codec, 3.0f);
        setPlain (edited, TvParam::monoBass, 1.0f);
        writeState (edited, stateFolder.getChildFile ("edited.state"));
    }

    {
        // A factory preset, with the editor's own properties and bypass changed afterwards.
        DirevezuzU2vAudioProcessor factory;
        factory.getPresetManager().loadDefaultPreset ("TalkShow_Hot_-10LUFS");
        factory.apvts.state.setProperty (IDs::sizeRatio, 1.2, nullptr);
        factory.apvts.state.setProperty (IDs::selectedTab, 1, nullptr);
        factory.toggleBypassState (true);
        factory.toggleLevelsMeter (true, processingTab);
        writeState (factory, stateFolder.getChildFile ("factory-preset.state"));
    }

    {
        // A user preset saved by the plug-in; the state then names its file.
        const auto scratch = juce::File::createTempFile ("");
        scratch.createDirectory();
        DirevezuzU2vAudioProcessor user;
        PresetManager manager (user.apvts, scratch);
        setPlain (user, TvParam::density, 80.0f);
        setPlain (user, TvParam::masterOut, -6.5f);
        setPlain (user, TvParam::aesLoudnessMode, 1.0f);
        const auto presetFile = scratch.getChildFile ("My Preset" + PresetManager::extension);
        manager.savePreset ("My Preset", presetFile);
        writeState (user, stateFolder.getChildFile ("user-preset.state"));
        presetFile.copyFileTo (presetFolder.getChildFile ("saved-by-plugin" + PresetManager::extension));
        scratch.deleteRecursively();
    }

    return 0;
}

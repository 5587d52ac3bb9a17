#pragma once

#include <JuceHeader.h>

// Saves and loads presets: the factory presets compiled into the plug-in and the user's preset
// files in the preset folder. The current preset (its name, its file and whether it is a factory
// preset) is kept in the processor's state tree, so it is saved and restored with the host project.
// Everything here runs on the message thread.
class PresetManager : public juce::ValueTree::Listener
{
public:
    // Told about every load and save. Calls arrive synchronously, the most recently added listener
    // first, so an editor hears of a change before the processor does.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetLoadingStarted() {}
        virtual void presetLoadingFinished() {}
        virtual void currentPresetChanged (const juce::String& /*newPresetName*/) {}
    };

    // The extension of preset files.
    static const juce::String extension;

    // The folder of the user's preset files on this machine. Finding it creates nothing; a manager
    // creates it when it needs it.
    static juce::File getDefaultDirectory();

    // A manager whose user presets live in the default folder.
    explicit PresetManager (juce::AudioProcessorValueTreeState& apvts);
    // A manager whose user presets live in another folder.
    PresetManager (juce::AudioProcessorValueTreeState& apvts, const juce::File& presetFolder);
    ~PresetManager() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Writes the whole state to the file as a preset of the given name. Only a complete write
    // replaces the file; only then does the preset become the current one and are listeners told.
    bool savePreset (const juce::String& presetName, const juce::File& file);

    // Loads a factory preset by name.
    bool loadDefaultPreset (const juce::String& presetName);
    // Loads the user preset of that name from the preset folder.
    bool loadPreset (const juce::String& presetName);
    // Loads a preset file from anywhere; one from outside the preset folder is copied into it.
    bool loadPresetFromFile (const juce::File& file);
    // Makes the tree the new state, keeping the editor's own properties of the current state.
    bool loadPresetFromValueTree (juce::ValueTree& tree, const juce::File& file, bool isDefault);

    // Preset names sorted ignoring case.
    juce::StringArray getUserPresets() const;
    juce::StringArray getDefultPresets() const;

    // Step through the factory list or the user list, whichever the current preset belongs to,
    // wrapping around at the ends.
    void loadNextPreset();
    void loadPreviousPreset();

    juce::String getCurrentPreset() const;
    bool isPresetDefault() const;

    // Loads the current preset again, discarding the edits made since it was loaded.
    bool reloadCurrentPreset();

    const juce::File& getPresetFolder() const noexcept { return presetFolder; }

    // The preset folder's file for a user preset name, or an empty File when the name could lead
    // outside the folder (separators, "..") or is empty.
    juce::File getUserPresetFile (const juce::String& presetName) const;

    // The factory preset document of that name (NUL-terminated UTF-8 text), or nullptr.
    static const char* getFactoryPresetDocument (const juce::String& presetName);

    // Reads a preset document from its text: no DTD, nothing outside the text, bounded nesting.
    // Returns an invalid tree for anything that is not well-formed XML of that kind.
    static juce::ValueTree parsePresetText (const juce::String& text);

    // Reads a preset file: only a regular file of a plausible size, parsed from its text.
    static juce::ValueTree readPresetFile (const juce::File& file);

    void valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged) override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Value currentPreset;
    juce::Value currentPresetDirectory;
    juce::Value isDefaultPreset;
    juce::ListenerList<Listener> listeners;
    const juce::File presetFolder;

    void connectValuesToState();
    bool ensurePresetFolderExists() const;
    void stepPreset (int direction);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

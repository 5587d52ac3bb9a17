#include "PresetManager.h"

#include "../Parameters/ExternalParameters.h"
#include "../Utilities/StateXml.h"

#include <BinaryData.h>

#include <cstdio>
#include <map>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
// The version a saved preset records.
const juce::String presetVersion { "1.0.6" };

// A preset file is about a kilobyte; anything far larger is not one, and is not read into memory.
constexpr juce::int64 maxPresetFileBytes = 1 << 20;

juce::File getVexalAudioFolder()
{
#if JUCE_MAC
    // The machine-wide Library folder.
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("VexalAudio");
#else
    // The user's own configuration folder: a machine-wide folder is not writable for users here.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("VexalAudio");
#endif
}

juce::File getTolvarineFolder() { return getVexalAudioFolder().getChildFile ("DirevezuzU2v"); }

// The factory presets by name, in the order of the name's case-sensitive comparison.
const std::map<juce::String, const char*>& getFactoryPresets()
{
    static const std::map<juce::String, const char*> presets {
        { "default_-16LUFS", BinaryData::default_16LUFS_tprst },
        { "QZ_Smooth_-10LUFS", BinaryData::QZ_Smooth_10LUFS_tprst },
        { "QZ_Smooth_-16LUFS", BinaryData::QZ_Smooth_16LUFS_tprst },
        { "Heavy_-10LUFS", BinaryData::Heavy_10LUFS_tprst },
        { "Heavy_-16LUFS", BinaryData::Heavy_16LUFS_tprst },
        { "Hi_Energy_-10LUFS", BinaryData::Hi_Energy_10LUFS_tprst },
        { "Hi_Energy_-16LUFS", BinaryData::Hi_Energy_16LUFS_tprst },
        { "Light_-10LUFS", BinaryData::Light_10LUFS_tprst },
        { "Light_-16LUFS", BinaryData::Light_16LUFS_tprst },
        { "Low_-10LUFS", BinaryData::Low_10LUFS_tprst },
        { "Low_-16LUFS", BinaryData::Low_16LUFS_tprst },
        { "Medium_-10LUFS", BinaryData::Medium_10LUFS_tprst },
        { "Medium_-16LUFS", BinaryData::Medium_16LUFS_tprst },
        { "TalkShow_Hot_-10LUFS", BinaryData::TalkShow_Hot_10LUFS_tprst },
        { "TalkShow_Hot_-16LUFS", BinaryData::TalkShow_Hot_16LUFS_tprst },
        { "TalkShow_Natural_-10LUFS", BinaryData::TalkShow_Natural_10LUFS_tprst },
        { "TalkShow_Natural_-16LUFS", BinaryData::TalkShow_Natural_16LUFS_tprst },
    };

    return presets;
}

bool isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    // existsAsFile() is also true for devices and pipes, which must never be read as a preset.
    struct stat info;
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

// Writes the tree as a preset file: the whole text goes to a hidden temporary file beside the
// target, which replaces the target only once every byte is known to be on disk. The temporary
// file has no preset extension, so a leftover one is never listed as a preset.
bool writePresetFile (const juce::ValueTree& tree, const juce::File& target)
{
    auto xml = tree.createXml();

    if (xml == nullptr || target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    juce::MemoryOutputStream text;
    xml->writeTo (text, {});

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    const auto temporary =
        folder.getNonexistentChildFile ("." + target.getFileNameWithoutExtension() + "_saving", ".tmp", false);

    struct Cleanup
    {
        const juce::File& file;
        bool keep = false;
        ~Cleanup()
        {
            if (! keep)
                file.deleteFile();
        }
    } cleanup { temporary };

    {
        juce::FileOutputStream out (temporary, 16384);

        if (! out.openedOk())
            return false;

        const auto written = out.write (text.getData(), text.getDataSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    // The stream does not report a short write while it empties its buffer; reading the file back
    // does.
    juce::MemoryBlock onDisk;

    if (! temporary.loadFileAsData (onDisk) || onDisk != text.getMemoryBlock())
        return false;

#if JUCE_WINDOWS
    const auto replaced = temporary.replaceFileIn (target);
#else
    // One rename: the target is either the old file or the new one, never missing or partial.
    const auto replaced =
        std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
#endif

    cleanup.keep = replaced;
    return replaced;
}

// A name that is one plain file name: no separators, not "." or "..", no control characters.
bool isUsablePresetName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() < 0x20)
            return false;

    return true;
}
} // namespace

//==============================================================================
const juce::String PresetManager::extension { ".tprst" };

juce::File PresetManager::getDefaultDirectory() { return getTolvarineFolder().getChildFile ("Presets"); }

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& apvts) : PresetManager (apvts, getDefaultDirectory())
{
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& apvts, const juce::File& folder)
    : valueTreeState (apvts), presetFolder (folder)
{
    DBG ("Preset folder: " + presetFolder.getFullPathName());

    if (! ensurePresetFolderExists())
    {
        DBG ("preset directory creation failed");
        jassertfalse;
    }

    connectValuesToState();
    valueTreeState.state.addListener (this);
}

PresetManager::~PresetManager() { valueTreeState.state.removeListener (this); }

void PresetManager::addListener (Listener* listener) { listeners.add (listener); }

void PresetManager::removeListener (Listener* listener) { listeners.remove (listener); }

bool PresetManager::ensurePresetFolderExists() const
{
    return presetFolder.isDirectory() || presetFolder.createDirectory().wasOk();
}

void PresetManager::connectValuesToState()
{
    currentPreset.referTo (valueTreeState.state.getPropertyAsValue (IDs::currentPreset, nullptr));
    currentPresetDirectory.referTo (valueTreeState.state.getPropertyAsValue (IDs::currentPresetDirectory, nullptr));
    isDefaultPreset.referTo (valueTreeState.state.getPropertyAsValue (IDs::isDefaultPreset, nullptr));
}

void PresetManager::valueTreeRedirected (juce::ValueTree&) { connectValuesToState(); }

//==============================================================================
bool PresetManager::savePreset (const juce::String& presetName, const juce::File& file)
{
    if (presetName.isEmpty())
        return false;

    if (file.getParentDirectory() == presetFolder)
        ensurePresetFolderExists();

    // The file records itself as the current preset; the live state follows only after a good write.
    auto tree = valueTreeState.copyState();
    tree.setProperty (IDs::currentPreset, presetName, nullptr);
    tree.setProperty (IDs::currentPresetDirectory, file.getFullPathName(), nullptr);
    tree.setProperty (IDs::isDefaultPreset, false, nullptr);
    tree.setProperty (IDs::version, presetVersion, nullptr);

    if (! writePresetFile (tree, file))
    {
        DBG ("save preset failed");
        jassertfalse;
        return false;
    }

    currentPreset = presetName;
    currentPresetDirectory = file.getFullPathName();
    isDefaultPreset = false;
    valueTreeState.state.setProperty (IDs::version, presetVersion, nullptr);

    listeners.call ([name = getCurrentPreset()] (Listener& l) { l.currentPresetChanged (name); });
    return true;
}

//==============================================================================
const char* PresetManager::getFactoryPresetDocument (const juce::String& presetName)
{
    const auto& presets = getFactoryPresets();
    const auto found = presets.find (presetName);
    return found != presets.end() ? found->second : nullptr;
}

juce::ValueTree PresetManager::parsePresetText (const juce::String& text)
{
    const auto xml = Utility::parseStateXml (text);

    if (xml == nullptr)
        return {};

    return juce::ValueTree::fromXml (*xml);
}

juce::ValueTree PresetManager::readPresetFile (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, maxPresetFileBytes + 1);

    const auto size = data.getSize();

    if (static_cast<juce::int64> (size) > maxPresetFileBytes)
        return {};

    // The text conversion looks at the byte after the data when nothing follows a byte-order mark;
    // a zero there ends the text.
    data.append ("", 1);
    return parsePresetText (juce::String::createStringFromData (data.getData(), static_cast<int> (size)));
}

bool PresetManager::loadDefaultPreset (const juce::String& presetName)
{
    const auto* document = getFactoryPresetDocument (presetName);

    if (document == nullptr)
        return false;

    auto tree = parsePresetText (juce::String::fromUTF8 (document));
    return loadPresetFromValueTree (tree, {}, true);
}

juce::File PresetManager::getUserPresetFile (const juce::String& presetName) const
{
    if (! isUsablePresetName (presetName))
        return {};

    // The folder check also catches names the file class reads as absolute paths ("~user...", or
    // a drive letter on Windows).
    const auto file = presetFolder.getChildFile (presetName + extension);
    return file.getParentDirectory() == presetFolder ? file : juce::File();
}

bool PresetManager::loadPreset (const juce::String& presetName)
{
    if (presetName.isEmpty())
        return false;

    const auto file = getUserPresetFile (presetName);

    if (file == juce::File())
    {
        DBG ("preset does not exist");
        jassertfalse;
        return false;
    }

    return loadPresetFromFile (file);
}

bool PresetManager::loadPresetFromFile (const juce::File& file)
{
    if (! isRegularFile (file))
    {
        DBG ("preset does not exist");
        jassertfalse;
        return false;
    }

    auto tree = readPresetFile (file);
    return loadPresetFromValueTree (tree, file, false);
}

bool PresetManager::loadPresetFromValueTree (juce::ValueTree& tree, const juce::File& file, bool isDefault)
{
    if (! tree.isValid() || ! tree.hasType (IDs::DIREVEZUZU2v_PRESET))
    {
        DBG ("Not a valid preset");
        jassertfalse;
        return false;
    }

    listeners.call ([] (Listener& l) { l.presetLoadingStarted(); });

    // A preset never changes the editor's size, tab, bypass or metering choices.
    const auto& current = valueTreeState.state;
    tree.setProperty (IDs::sizeRatio, static_cast<double> (current.getProperty (IDs::sizeRatio, 1.0)), nullptr);
    tree.setProperty (IDs::selectedTab, static_cast<int> (current.getProperty (IDs::selectedTab, 0)), nullptr);
    tree.setProperty (IDs::bypassToggle, static_cast<bool> (current.getProperty (IDs::bypassToggle, false)), nullptr);
    tree.setProperty (IDs::levelsToggleA, static_cast<bool> (current.getProperty (IDs::levelsToggleA, false)), nullptr);
    tree.setProperty (IDs::levelsToggleB, static_cast<bool> (current.getProperty (IDs::levelsToggleB, true)), nullptr);

    // Values that are not finite numbers or lie outside a parameter's range never reach it.
    if (const auto repairs = sanitiseParameterChildren (tree); repairs > 0)
    {
        DBG ("Preset: repaired " + juce::String (repairs) + " parameter value(s)");
    }

    // A parameter the preset does not give a value keeps the one it has (the framework would
    // otherwise reset it to its default).
    addMissingParameterValues (tree, valueTreeState);

    valueTreeState.replaceState (tree);

    listeners.call ([] (Listener& l) { l.presetLoadingFinished(); });

    isDefaultPreset = isDefault;

    if (isDefault)
    {
        currentPreset = tree.getProperty (IDs::currentPreset).toString();
    }
    else
    {
        auto source = file;
        const auto copy = presetFolder.getChildFile (file.getFileName());

        if (! copy.existsAsFile())
        {
            // A failed copy leaves the bookkeeping on the file that was loaded, which exists.
            if (ensurePresetFolderExists() && file.copyFileTo (copy) && isRegularFile (copy))
            {
                source = copy;
            }
            else
            {
                DBG ("Preset: could not copy " + file.getFullPathName() + " into the preset folder");
            }
        }

        currentPreset = source.getFileNameWithoutExtension();
        currentPresetDirectory = source.getFullPathName();
    }

    listeners.call ([name = getCurrentPreset()] (Listener& l) { l.currentPresetChanged (name); });
    return true;
}

//==============================================================================
juce::StringArray PresetManager::getUserPresets() const
{
    juce::StringArray names;

    for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, "*" + extension))
        names.add (file.getFileNameWithoutExtension());

    names.sort (true);
    return names;
}

juce::StringArray PresetManager::getDefultPresets() const
{
    juce::StringArray names;

    for (const auto& entry : getFactoryPresets())
        names.add (entry.first);

    names.sort (true);
    return names;
}

void PresetManager::loadNextPreset() { stepPreset (1); }

void PresetManager::loadPreviousPreset() { stepPreset (-1); }

void PresetManager::stepPreset (int direction)
{
    const auto factory = isPresetDefault();
    const auto list = factory ? getDefultPresets() : getUserPresets();

    if (list.isEmpty())
        return;

    const auto position = list.indexOf (getCurrentPreset(), false);
    int index = 0;

    if (direction > 0)
        index = (position < 0 || position == list.size() - 1) ? 0 : position + 1;
    else
        index = (position <= 0) ? list.size() - 1 : position - 1;

    if (factory)
        loadDefaultPreset (list[index]);
    else
        loadPreset (list[index]);
}

juce::String PresetManager::getCurrentPreset() const { return currentPreset.toString(); }

bool PresetManager::isPresetDefault() const { return static_cast<bool> (isDefaultPreset.getValue()); }

bool PresetManager::reloadCurrentPreset()
{
    if (isPresetDefault())
        return loadDefaultPreset (getCurrentPreset());

    // The path may come from a host project written anywhere: only an absolute path to a regular
    // file that reads as a preset is loaded.
    const auto path = currentPresetDirectory.toString();

    if (! juce::File::isAbsolutePath (path))
        return false;

    return loadPresetFromFile (juce::File (path));
}

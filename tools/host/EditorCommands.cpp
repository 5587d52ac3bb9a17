#include "EditorCommands.h"

#include "HostError.h"
#include "HostedPlugin.h"
#include "Json.h"
#include "ProgramLists.h"
#include "ProgrammeFile.h"
#include "ProgrammeGenerator.h"
#include "StateBlob.h"
#include "XScreen.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace dzhost
{
namespace
{
// The editor's own layout is 1000 x 710 logical pixels, scaled to its width.
constexpr float logicalWidth = 1000.0f;
constexpr float logicalHeight = 710.0f;
constexpr int windowX = 20;
constexpr int windowY = 20;
constexpr double playbackRate = 48000.0;
constexpr int playbackBlock = 512;

void say (std::FILE* out, const juce::String& text)
{
    std::fprintf (out, "%s\n", text.toRawUTF8());
    std::fflush (out);
}

void requireDisplay()
{
    const auto problem = xscreen::connect();

    if (! problem.empty())
        throw HostError ("the editor needs an X display to open on: " + juce::String (problem)
                         + " (run the tool under xvfb-run or tests/support/with-display.sh)");
}

// Lets the framework (and, through its run loop, the plug-in) handle events and timers.
void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// Pumps until the condition holds, or fails after the timeout.
void pumpUntil (const std::function<bool()>& condition, const juce::String& what, int timeoutMilliseconds = 3000)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMilliseconds)
            throw HostError ("timed out waiting for " + what);

        pump (20);
    }
}

//==============================================================================
// The plug-in's state as a host keeps it: reading and changing the properties of its tree.
std::unique_ptr<juce::XmlElement> stateXml (HostedPlugin& plugin)
{
    const auto parts = readXmlStateBlob (plugin.getComponentState());
    auto xml = parts ? juce::parseXML (parts->xml) : nullptr;

    if (xml == nullptr)
        throw HostError ("the plug-in's state is not the XML state it should be");

    return xml;
}

juce::String stateProperty (HostedPlugin& plugin, const char* name)
{
    return stateXml (plugin)->getStringAttribute (name);
}

// Restores the current state with some properties changed, as a host restores a project.
void restoreWithProperties (HostedPlugin& plugin, const std::map<juce::String, juce::String>& properties)
{
    auto xml = stateXml (plugin);

    for (const auto& [name, value] : properties)
        xml->setAttribute (name, value);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    plugin.setComponentState (blob);
}

//==============================================================================
// Plays audio through the plug-in on a thread of its own, block by block at the pace of real time,
// as a host's audio thread does.
class AudioThread
{
public:
    AudioThread (HostedPlugin& pluginToPlay, juce::AudioBuffer<float> audio, double sampleRate, bool loop)
        : plugin (pluginToPlay)
        , programme (std::move (audio))
        , blockDuration (std::chrono::duration<double> ((double) playbackBlock / sampleRate))
        , looping (loop)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopRequested = true;

        if (thread.joinable())
            thread.join();
    }

    bool isFinished() const { return finished.load(); }
    juce::int64 blocks() const { return processedBlocks.load(); }

private:
    HostedPlugin& plugin;
    juce::AudioBuffer<float> programme;
    std::chrono::duration<double> blockDuration;
    bool looping;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> finished { false };
    std::atomic<juce::int64> processedBlocks { 0 };
    std::thread thread;

    void run()
    {
        const auto channels = programme.getNumChannels();
        const auto length = programme.getNumSamples();
        juce::AudioBuffer<float> block (channels, playbackBlock);
        auto deadline = std::chrono::steady_clock::now();
        int position = 0;

        while (! stopRequested && length > 0)
        {
            if (position >= length)
            {
                if (! looping)
                    break;

                position = 0;
            }

            const auto samples = juce::jmin (playbackBlock, length - position);
            block.setSize (channels, samples, false, false, true);

            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, programme, ch, position, samples);

            plugin.process (block);
            position += samples;
            ++processedBlocks;

            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            std::this_thread::sleep_until (deadline);
        }

        finished = true;
    }
};

juce::AudioBuffer<float> readProgramme (const juce::File& file, double& sampleRate)
{
    const auto reader = openProgrammeFile (file);

    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        throw HostError ("cannot play " + file.getFullPathName() + ": it is too long to hold in memory");

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        throw HostError ("reading " + file.getFullPathName() + " failed");

    sampleRate = reader->sampleRate;
    return audio;
}

//==============================================================================
// The plug-in's editor, opened as a host opens it: in a window of the host's, through the VST 3
// interfaces. Closing deletes the editor before the window that holds it.
class EditorWindow
{
public:
    explicit EditorWindow (HostedPlugin& pluginToShow)
    {
        window.setOpaque (true);
        window.addToDesktop (0);
        window.setTopLeftPosition (windowX, windowY);
        window.setVisible (true);

        editor.reset (pluginToShow.instance().createEditorIfNeeded());

        if (editor == nullptr)
            throw HostError ("the plug-in opened no editor");

        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
    }

    ~EditorWindow() { close(); }

    void close()
    {
        if (editor != nullptr)
        {
            window.removeChildComponent (editor.get());
            editor.reset();
        }

        window.removeFromDesktop();
    }

    juce::AudioProcessorEditor& get() { return *editor; }

    // The host's window is resized to a width; the plug-in's constraints settle the height.
    void resizeTo (int width)
    {
        editor->setSize (width, juce::roundToInt ((float) width * logicalHeight / logicalWidth));
        pump (100);
        window.setSize (editor->getWidth(), editor->getHeight());
    }

    xscreen::Area screenArea() const
    {
        const auto bounds = editor->getScreenBounds();
        return { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() };
    }

    // A point given in the editor's logical pixels, on the screen.
    juce::Point<int> onScreen (float x, float y) const
    {
        const auto bounds = editor->getScreenBounds();
        const auto scale = (float) bounds.getWidth() / logicalWidth;
        return { bounds.getX() + juce::roundToInt (x * scale), bounds.getY() + juce::roundToInt (y * scale) };
    }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void moveThePointerAway()
{
    const auto screen = xscreen::screenArea();
    xscreen::movePointer (screen.width - 1, screen.height - 1);
}

// Lets the editor draw until its picture stops changing (or five seconds have passed).
void waitUntilDrawn (const xscreen::Area& area)
{
    pump (200);
    auto previous = xscreen::grab (area);

    for (int attempt = 0; attempt < 30; ++attempt)
    {
        pump (150);
        auto current = xscreen::grab (area);

        if (current.argb == previous.argb)
            return;

        previous = std::move (current);
    }
}

void savePicture (const xscreen::Pixels& pixels, const juce::File& target)
{
    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]));

    if (! target.getParentDirectory().createDirectory())
        throw HostError ("cannot create the folder " + target.getParentDirectory().getFullPathName());

    juce::TemporaryFile temporary (target);
    juce::PNGImageFormat png;

    {
        auto stream = temporary.getFile().createOutputStream();

        if (stream == nullptr || ! png.writeImageToStream (image, *stream))
            throw HostError ("cannot write " + target.getFullPathName());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        throw HostError ("cannot replace " + target.getFullPathName());
}

//==============================================================================
// Colours on the screen, for the lifecycle's checks.
juce::Colour pixelAt (const xscreen::Pixels& pixels, juce::Point<int> point, const xscreen::Area& area)
{
    const auto x = point.x - area.x;
    const auto y = point.y - area.y;

    if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height)
        throw HostError ("a probe point lies outside the picture");

    return juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]);
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

juce::String describe (juce::Colour colour) { return "#" + colour.toDisplayString (false); }

// Waits until the screen shows a colour at a point: a repaint may take a moment on a busy machine.
void waitForColour (const xscreen::Area& area, juce::Point<int> point, juce::Colour expected, const juce::String& what)
{
    auto found = expected;

    try
    {
        pumpUntil (
            [&] {
                found = pixelAt (xscreen::grab (area), point, area);
                return near (found, expected);
            },
            what);
    }
    catch (const HostError&)
    {
        throw HostError (what + ": expected " + describe (expected) + " at " + point.toString() + ", found "
                         + describe (found));
    }
}

const juce::Colour darkGrey { 0xff424242 };
const juce::Colour overlay { 0x7851575e };
const juce::Colour selectedTabBlue { 0xfa3682d9 };

// The left edge of the open tab, in logical pixels: the first pixel along the tab bar in the open
// tab's colour (blue over the tab bar, and under the overlay while bypassed).
int openTabLeft (EditorWindow& editor, bool bypassed)
{
    const auto area = editor.screenArea();
    const auto pixels = xscreen::grab (area);
    auto colour = juce::Colour (0xff2d2d2d).overlaidWith (selectedTabBlue);

    if (bypassed)
        colour = colour.overlaidWith (overlay);

    for (float x = 5.0f; x < 995.0f; x += 1.0f)
        if (near (pixelAt (pixels, editor.onScreen (x, 78.0f), area), colour, 8))
            return (int) x;

    return -1;
}
} // namespace

//==============================================================================
void runSnapshot (const Invocation& invocation, std::FILE* out)
{
    requireDisplay();

    double programmeRate = playbackRate;
    juce::AudioBuffer<float> programme;

    if (invocation.programme != juce::File())
        programme = readProgramme (invocation.programme, programmeRate);

    HostedPlugin plugin (invocation.bundle);
    const auto applied = plugin.apply (invocation.instance);

    // The tab and the editor's bypass are part of the plug-in's state: set as a host restoring a
    // project sets them, before the editor opens.
    std::map<juce::String, juce::String> properties;

    if (invocation.tab > 0)
        properties["selectedTab"] = juce::String (invocation.tab - 1);

    if (invocation.editorBypass)
        properties["bypassToggle"] = "1";

    if (! properties.empty())
        restoreWithProperties (plugin, properties);

    const auto channels = programme.getNumChannels() > 0 ? programme.getNumChannels() : 2;
    plugin.prepare (programmeRate, playbackBlock, channels);

    EditorWindow editor (plugin);
    pump (300);

    if (editor.get().getWidth() != invocation.editorWidth)
        editor.resizeTo (invocation.editorWidth);

    moveThePointerAway();
    waitUntilDrawn (editor.screenArea());

    if (programme.getNumSamples() > 0)
    {
        const auto milliseconds = (int) (1000.0 * programme.getNumSamples() / programmeRate);
        AudioThread audio (plugin, std::move (programme), programmeRate, false);
        pumpUntil ([&audio] { return audio.isFinished(); }, "the programme to play", milliseconds + 60000);
        pump (40);
    }

    const auto area = editor.screenArea();
    const auto pixels = xscreen::grab (area);
    editor.close();
    plugin.release();

    savePicture (pixels, invocation.output);

    juce::StringArray settings;

    for (const auto& setting : applied)
        settings.add (setting.name + " = " + setting.text);

    say (out, "snapshot: " + juce::String (area.width) + " x " + juce::String (area.height) + " editor"
                  + (settings.isEmpty() ? juce::String() : " (" + settings.joinIntoString ("; ") + ")") + " -> "
                  + invocation.output.getFullPathName());
}

//==============================================================================
void runEditorLifecycle (const Invocation& invocation, std::FILE* out)
{
    requireDisplay();

    const auto windowsBefore = xscreen::shownTopLevelWindows().size();

    HostedPlugin plugin (invocation.bundle);
    plugin.prepare (playbackRate, playbackBlock, 2);

    ProgrammeSpec spec;
    spec.seconds = 4.0;
    AudioThread audio (plugin, generateProgramme (spec), playbackRate, true);

    {
        EditorWindow editor (plugin);
        pump (500);
        moveThePointerAway();

        if (editor.get().getWidth() != 1000 || editor.get().getHeight() != 710)
            throw HostError ("a fresh editor opened at " + editor.get().getBounds().toString() + ", not 1000 x 710");

        // Resizing: the plug-in keeps its aspect ratio and stores its scale.
        for (const auto width : { 750, 1250, 1000 })
        {
            editor.resizeTo (width);
            const auto height = editor.get().getHeight();

            if (editor.get().getWidth() != width || std::abs ((float) height - (float) width * 0.71f) > 1.0f)
                throw HostError ("resized to " + juce::String (width) + " wide, the editor is "
                                 + editor.get().getBounds().toString());

            const auto stored = stateProperty (plugin, "sizeRatio").getDoubleValue();

            if (std::abs (stored - width / 1000.0) > 1.0e-6)
                throw HostError ("at " + juce::String (width) + " pixels the state holds sizeRatio "
                                 + juce::String (stored));
        }

        say (out, "resize: 750, 1250 and 1000 wide, aspect ratio kept, sizeRatio stored");

        auto area = editor.screenArea();
        waitForColour (area, editor.onScreen (420.0f, 25.0f), darkGrey, "header background");

        // The tab shortcuts, typed with the pointer over the editor.
        const auto centre = editor.onScreen (500.0f, 400.0f);
        xscreen::click (centre.x, centre.y);

        for (const auto& shortcut : { std::pair<char, const char*> { '2', "1" }, { '1', "0" } })
        {
            const juce::String tab (shortcut.second);
            xscreen::typeWithControl (shortcut.first);
            pumpUntil ([&] { return stateProperty (plugin, "selectedTab") == tab; },
                       juce::String ("Ctrl+") + shortcut.first + " to open tab " + tab);
        }

        say (out, "shortcuts: Ctrl+2 and Ctrl+1 switch tabs");

        // The bypass button: the overlay covers the tab area exactly while it is on. Probed in the
        // page's margin, which every tab paints alike, so that a restore to another tab shows the
        // same colour under the overlay.
        const auto probe = editor.onScreen (7.0f, 400.0f);
        const auto bypass = editor.onScreen (935.0f, 26.0f);
        moveThePointerAway();
        waitUntilDrawn (area);
        const auto page = pixelAt (xscreen::grab (area), probe, area);

        xscreen::click (bypass.x, bypass.y);
        pumpUntil ([&] { return stateProperty (plugin, "bypassToggle") == "1"; }, "the bypass button to turn on");
        moveThePointerAway();
        waitForColour (area, probe, page.overlaidWith (overlay), "bypass overlay");

        xscreen::click (bypass.x, bypass.y);
        pumpUntil ([&] { return stateProperty (plugin, "bypassToggle") == "0"; }, "the bypass button to turn off");
        moveThePointerAway();
        waitForColour (area, probe, page, "tab area with the bypass off");
        say (out, "bypass: the button turns the overlay on and off");

        // A host restores a project with another tab and the bypass on while the editor is open.
        const auto firstTabLeft = openTabLeft (editor, false);
        restoreWithProperties (plugin, { { "selectedTab", "2" }, { "bypassToggle", "1" } });
        waitForColour (area, probe, page.overlaidWith (overlay), "restored bypass overlay");

        if (firstTabLeft < 0)
            throw HostError ("no open tab on the tab bar");

        pumpUntil ([&] { return openTabLeft (editor, true) > firstTabLeft; }, "the restored tab to open");
        restoreWithProperties (plugin, { { "selectedTab", "0" }, { "bypassToggle", "0" } });
        pump (200);
        say (out, "restore: the open tab and the bypass follow a restored state");

        // The About box, chosen from the title menu, then the editor closed while it is open.
        const auto windowsWithEditor = xscreen::shownTopLevelWindows();
        const auto title = editor.onScreen (60.0f, 24.0f);
        xscreen::click (title.x, title.y);
        pumpUntil ([&] { return xscreen::shownTopLevelWindows().size() > windowsWithEditor.size(); },
                   "the title menu to open");

        const auto menu = xscreen::shownTopLevelWindows().back();
        // A menu takes a click only on an item the pointer has been over.
        xscreen::movePointer (menu.x + menu.width / 2, menu.y + 14);
        pump (300);
        xscreen::click (menu.x + menu.width / 2, menu.y + 14);
        pumpUntil (
            [&]
            {
                const auto shown = xscreen::shownTopLevelWindows();
                return shown.size() > windowsWithEditor.size() && shown.back().width > menu.width;
            },
            "the About box to open");

        pump (300);
        const auto about = xscreen::shownTopLevelWindows().back();
        waitForColour (about, { about.x + about.width / 2, about.y + about.height / 2 }, darkGrey,
                       "About box background");
        say (out, "about: the title menu opens the About box (" + juce::String (about.width) + " x "
                      + juce::String (about.height) + ")");

        editor.close();
        pump (500);
    }

    const auto windowsAfter = xscreen::shownTopLevelWindows().size();

    if (windowsAfter != windowsBefore)
        throw HostError ("closing the editor with the About box open left " + juce::String ((int) windowsAfter)
                         + " windows on the screen, " + juce::String ((int) windowsBefore) + " before");

    say (out, "about: closing the editor with the About box open leaves no window behind");

    for (int cycle = 0; cycle < invocation.editorCycles; ++cycle)
    {
        EditorWindow editor (plugin);
        pump (30);
    }

    pump (300);

    if (xscreen::shownTopLevelWindows().size() != windowsBefore)
        throw HostError ("opening and closing the editor left windows on the screen");

    const auto blocks = audio.blocks();
    audio.stop();
    plugin.release();

    say (out, "cycles: opened and closed the editor " + juce::String (invocation.editorCycles) + " times while "
                  + juce::String (blocks) + " blocks of audio ran");

    if (xscreen::errorCount() > 0)
        throw HostError (juce::String (xscreen::errorCount()) + " X errors (listed on the error stream)");

    say (out, "editor-lifecycle: passed");
}

//==============================================================================
namespace
{
// The preset bar in the editor's logical pixels: the name, the previous and the next arrow, at the
// header's middle row.
constexpr float presetRowY = 26.0f;
constexpr float presetNameX = 600.0f;
constexpr float previousArrowX = 735.0f;
constexpr float nextArrowX = 783.0f;

// The preset menu's items are 25 pixels high, below the menu window's 2-pixel border.
constexpr int menuBorder = 2;
constexpr int menuItemHeight = 25;

int menuItemCentreY (const xscreen::Area& menu, int index)
{
    return menu.y + menuBorder + index * menuItemHeight + menuItemHeight / 2;
}

juce::String currentProgramName (HostedPlugin& plugin)
{
    const auto lists = readProgramLists (plugin.instance());
    return lists.empty() || lists.front().programs.empty() ? juce::String() : lists.front().programs.front();
}

// What the host sees after a step: the program name its unit information gives, the preset the
// state names, and every parameter's plain value.
juce::var describeStep (HostedPlugin& plugin, const juce::String& action)
{
    auto* values = new juce::DynamicObject();

    for (const auto& p : plugin.parameters())
        if (! p.isBypass)
            values->setProperty (p.name, p.plainOf (p.parameter->getValue()));

    return toJson ({ { "action", action },
                     { "program", currentProgramName (plugin) },
                     { "currentPreset", stateProperty (plugin, "currentPreset") },
                     { "parameters", juce::var (values) } });
}

// Waits until the plug-in names another program than before.
void waitForAnotherProgram (HostedPlugin& plugin, const juce::String& before, const juce::String& what)
{
    pumpUntil ([&] { return currentProgramName (plugin) != before; }, what);
    pump (100);
}

// Waits for one more top-level window than given and returns it (the newest one).
xscreen::Area waitForNewWindow (std::size_t shownBefore, const juce::String& what)
{
    pumpUntil ([&] { return xscreen::shownTopLevelWindows().size() > shownBefore; }, what);
    pump (200);
    return xscreen::shownTopLevelWindows().back();
}
} // namespace

void runEditorPresets (const Invocation& invocation, std::FILE* out)
{
    requireDisplay();

    HostedPlugin plugin (invocation.bundle);
    plugin.apply (invocation.instance);
    plugin.prepare (playbackRate, playbackBlock, 2);

    ProgrammeSpec spec;
    spec.seconds = 2.0;
    AudioThread audio (plugin, generateProgramme (spec), playbackRate, true);

    juce::Array<juce::var> steps;

    {
        EditorWindow editor (plugin);
        pump (500);
        moveThePointerAway();
        steps.add (describeStep (plugin, "open"));

        // The arrows, clicked as a user clicks them; the last one steps back past the start.
        for (const auto& [action, x] : { std::pair<const char*, float> { "next", nextArrowX },
                                         { "next", nextArrowX },
                                         { "previous", previousArrowX },
                                         { "previous", previousArrowX },
                                         { "previous", previousArrowX } })
        {
            const auto before = currentProgramName (plugin);
            const auto arrow = editor.onScreen (x, presetRowY);
            xscreen::movePointer (arrow.x, arrow.y);
            pump (100);
            xscreen::click (arrow.x, arrow.y);
            waitForAnotherProgram (plugin, before, juce::String ("the ") + action + " arrow to load a preset");
            steps.add (describeStep (plugin, action));
        }

        // The menu: a press on the name opens it; over its first item ("Default Presets") the
        // factory list opens beside it; a click chooses the item. A menu takes a click only on an
        // item the pointer has been over.
        const auto shownWithEditor = xscreen::shownTopLevelWindows().size();
        const auto before = currentProgramName (plugin);
        const auto name = editor.onScreen (presetNameX, presetRowY);
        xscreen::movePointer (name.x, name.y);
        pump (100);
        xscreen::click (name.x, name.y);
        const auto menu = waitForNewWindow (shownWithEditor, "the preset menu to open");

        xscreen::movePointer (menu.x + menu.width / 2, menuItemCentreY (menu, 0));
        const auto factoryList = waitForNewWindow (shownWithEditor + 1, "the factory presets to open");

        const auto item = invocation.presetMenuItem - 1;
        const auto itemY = menuItemCentreY (factoryList, item);

        if (itemY >= factoryList.y + factoryList.height)
            throw HostError ("the factory presets hold fewer than " + juce::String (invocation.presetMenuItem)
                             + " items");

        xscreen::movePointer (factoryList.x + factoryList.width / 2, itemY);
        pump (300);
        xscreen::click (factoryList.x + factoryList.width / 2, itemY);
        pumpUntil ([&] { return xscreen::shownTopLevelWindows().size() == shownWithEditor; },
                   "the preset menu to close");
        waitForAnotherProgram (plugin, before, "the chosen preset to load");
        steps.add (describeStep (plugin, "menu item " + juce::String (invocation.presetMenuItem)));

        moveThePointerAway();
        editor.close();
        pump (200);
    }

    audio.stop();
    plugin.release();

    if (xscreen::errorCount() > 0)
        throw HostError (juce::String (xscreen::errorCount()) + " X errors (listed on the error stream)");

    say (out, juce::JSON::toString (toJson ({ { "steps", steps } })));
}
} // namespace dzhost

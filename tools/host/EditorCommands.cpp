#include "EditorCommands.h"

#include "HostError.h"
#include "HostedPlugin.h"
#include "Json.h"
#include "OnScreen.h"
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
void waitForColour (const xscreen::Area& area, juce::Point<int> point, juce::Colour expected, const juce::String& what,
                    int tolerance = 3)
{
    auto found = expected;

    if (! pumpWhileNot (
            [&]
            {
                found = pixelAt (xscreen::grab (area), point, area);
                return near (found, expected, tolerance);
            }))
        throw HostError ("timed out waiting for " + what + ": expected " + describe (expected) + " at "
                         + point.toString() + ", found " + describe (found));
}

// The editor's colours that the lifecycle's checks and the waits look for.
const juce::Colour darkGrey { 0xff424242 };
const juce::Colour pageColour { 0xff2d2d2d };
const juce::Colour overlay { 0x7851575e };
const juce::Colour selectedTabBlue { 0xfa3682d9 };

// Places where the editor shows the same colour on every tab, in its logical pixels: the header's
// background, and the page's margin (under the overlay while the editor's bypass is on).
const juce::Point<float> headerPoint { 420.0f, 25.0f };
const juce::Point<float> marginPoint { 7.0f, 400.0f };

bool isEditorBypassed (HostedPlugin& plugin) { return stateProperty (plugin, "bypassToggle") == "1"; }

// Whether two pictures taken at the same top-left corner differ where both reach.
bool differ (const xscreen::Pixels& a, const xscreen::Pixels& b)
{
    for (int y = 0; y < juce::jmin (a.height, b.height); ++y)
        for (int x = 0; x < juce::jmin (a.width, b.width); ++x)
            if (a.argb[(size_t) (y * a.width + x)] != b.argb[(size_t) (y * b.width + x)])
                return true;

    return false;
}

// Waits until the editor is drawn at its size: the header's and the margin's colours where its
// current scale puts them (a window not yet painted shows what lay beneath it). After a resize the
// old picture stays on the screen until the editor paints again, and may well show those colours
// at those places: given the picture from before the resize, it also waits for the picture to
// differ from it.
void waitUntilDrawn (EditorWindow& editor, bool bypassed, const xscreen::Pixels* beforeResize = nullptr)
{
    const auto area = editor.screenArea();
    const auto header = editor.onScreen (headerPoint.x, headerPoint.y);
    const auto margin = editor.onScreen (marginPoint.x, marginPoint.y);
    const auto marginColour = bypassed ? pageColour.overlaidWith (overlay) : pageColour;
    xscreen::Pixels pixels;

    if (! pumpWhileNot (
            [&]
            {
                pixels = xscreen::grab (area);
                return near (pixelAt (pixels, header, area), darkGrey)
                       && near (pixelAt (pixels, margin, area), marginColour)
                       && (beforeResize == nullptr || differ (pixels, *beforeResize));
            }))
        throw HostError (
            "timed out waiting for the editor to be drawn at " + juce::String (area.width) + " x "
            + juce::String (area.height) + ": expected " + describe (darkGrey) + " at " + header.toString()
            + " (header) and " + describe (marginColour) + " at " + margin.toString() + " (page margin), found "
            + describe (pixelAt (pixels, header, area)) + " and " + describe (pixelAt (pixels, margin, area))
            + (beforeResize != nullptr && ! differ (pixels, *beforeResize) ? ", and the picture from before the resize"
                                                                           : ""));
}

// Waits until the picture stops changing: the same twice, a few of the meters' 20 ms polls apart
// (they repaint only when a value changes, and nothing plays any more).
void waitUntilSettled (const xscreen::Area& area, const juce::String& what)
{
    auto previous = xscreen::grab (area);

    pumpUntil (
        [&]
        {
            pump (100);
            auto current = xscreen::grab (area);
            const auto same = current.argb == previous.argb;
            previous = std::move (current);
            return same;
        },
        what);
}

// The left edge of the open tab, in logical pixels: the first pixel along the tab bar in the open
// tab's colour (blue over the tab bar, and under the overlay while bypassed).
int openTabLeft (EditorWindow& editor, bool bypassed)
{
    const auto area = editor.screenArea();
    const auto pixels = xscreen::grab (area);
    auto colour = pageColour.overlaidWith (selectedTabBlue);

    if (bypassed)
        colour = colour.overlaidWith (overlay);

    for (float x = 5.0f; x < 995.0f; x += 1.0f)
        if (near (pixelAt (pixels, editor.onScreen (x, 78.0f), area), colour, 8))
            return (int) x;

    return -1;
}

//==============================================================================
// The editor's menus: items 25 pixels high below the menu window's 2-pixel border; the item under
// the pointer is shaded a little darker than a ticked one.
constexpr int menuBorder = 2;
constexpr int menuItemHeight = 25;
const juce::Colour highlightedMenuItem = juce::Colour (0xff13161a).darker (0.15f);

// A menu takes no click in its first 250 ms (the press that opened it may not be over yet): counted
// from when this tool first saw its window, which is no earlier than its opening, with a margin.
constexpr juce::uint32 menuOpeningMilliseconds = 300;

int menuItemCentreY (const xscreen::Area& menu, int index)
{
    return menu.y + menuBorder + index * menuItemHeight + menuItemHeight / 2;
}

// A top-level window, and when this tool first saw it shown.
struct ShownWindow
{
    xscreen::Area area;
    juce::uint32 seenAt = 0;
};

// Waits for one more top-level window than given and returns it (the newest one).
ShownWindow waitForNewWindow (std::size_t shownBefore, const juce::String& what)
{
    pumpUntil ([&] { return xscreen::shownTopLevelWindows().size() > shownBefore; }, what);
    return { xscreen::shownTopLevelWindows().back(), juce::Time::getMillisecondCounter() };
}

// Moves the pointer onto a menu's item and waits until the menu shows it highlighted: the menu has
// seen the pointer there (it takes a click only on an item the pointer has been over, and opens a
// submenu only for one), and is drawn. A ticked item looks the same highlighted or not; the
// commands choose none.
juce::Point<int> pointAtMenuItem (const ShownWindow& menu, int index, const juce::String& what)
{
    const juce::Point<int> item { menu.area.x + menu.area.width / 2, menuItemCentreY (menu.area, index) };

    if (item.y >= menu.area.y + menu.area.height)
        throw HostError ("the menu holds no " + what + ": it has "
                         + juce::String ((menu.area.height - 2 * menuBorder) / menuItemHeight) + " items");

    xscreen::movePointer (item.x, item.y);
    waitForColour (menu.area, { menu.area.x + menuBorder + 4, item.y }, highlightedMenuItem,
                   what + " to be highlighted under the pointer", 1);
    return item;
}

// Chooses a menu's item with a click, as a user does.
void chooseMenuItem (const ShownWindow& menu, int index, const juce::String& what)
{
    const auto item = pointAtMenuItem (menu, index, what);
    pumpUntil ([&] { return juce::Time::getMillisecondCounter() - menu.seenAt >= menuOpeningMilliseconds; },
               "the menu to take clicks");
    xscreen::click (item.x, item.y);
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

    const auto bypassed = isEditorBypassed (plugin);
    EditorWindow editor (plugin);
    moveThePointerAway();
    waitUntilDrawn (editor, bypassed);

    if (editor.get().getWidth() != invocation.editorWidth)
    {
        const auto before = xscreen::grab (editor.screenArea());
        editor.resizeTo (invocation.editorWidth);
        waitUntilDrawn (editor, bypassed, &before);
    }

    const auto plays = programme.getNumSamples() > 0;

    if (plays)
    {
        const auto milliseconds = (int) (1000.0 * programme.getNumSamples() / programmeRate);
        AudioThread audio (plugin, std::move (programme), programmeRate, false);
        pumpUntil ([&audio] { return audio.isFinished(); }, "the programme to play", milliseconds + 60000);
    }

    const auto area = editor.screenArea();
    waitUntilSettled (area, plays ? "the meters to settle after the programme" : "the editor's picture to settle");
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
        moveThePointerAway();
        waitUntilDrawn (editor, false);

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
        waitUntilDrawn (editor, false);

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
        waitUntilDrawn (editor, false);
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
        waitForColour (area, probe, page, "the restored state's bypass off");
        pumpUntil ([&] { return openTabLeft (editor, false) == firstTabLeft; }, "the restored first tab to open");
        say (out, "restore: the open tab and the bypass follow a restored state");

        // The About box, chosen from the title menu, then the editor closed while it is open.
        const auto windowsWithEditor = xscreen::shownTopLevelWindows();
        const auto title = editor.onScreen (60.0f, 24.0f);
        xscreen::click (title.x, title.y);
        const auto menu = waitForNewWindow (windowsWithEditor.size(), "the title menu to open");
        chooseMenuItem (menu, 0, "the title menu's About item");

        // The About box takes the menu's place; its background is drawn in the middle.
        xscreen::Area about;
        auto found = darkGrey;

        if (! pumpWhileNot (
                [&]
                {
                    const auto shown = xscreen::shownTopLevelWindows();

                    if (shown.size() <= windowsWithEditor.size() || shown.back().width <= menu.area.width)
                        return false;

                    about = shown.back();
                    found = pixelAt (xscreen::grab (about), { about.x + about.width / 2, about.y + about.height / 2 },
                                     about);
                    return near (found, darkGrey);
                }))
            throw HostError ("timed out waiting for the About box to open"
                             + (about.width > 0 ? " and show its background " + describe (darkGrey) + " in the middle"
                                                      + ", found " + describe (found)
                                                : juce::String()));

        say (out, "about: the title menu opens the About box (" + juce::String (about.width) + " x "
                      + juce::String (about.height) + ")");

        editor.close();
    }

    // The windows go once the server has handled the toolkit's requests.
    pumpWhileNot ([&] { return xscreen::shownTopLevelWindows().size() == windowsBefore; });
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

    if (! pumpWhileNot ([&] { return xscreen::shownTopLevelWindows().size() == windowsBefore; }))
        throw HostError ("opening and closing the editor left windows on the screen");

    // Lets the toolkit read what the server has sent it since, errors included.
    pump (200);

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

// Whether the host sees, in every parameter, the value that the plug-in's state holds.
bool hostSeesTheState (HostedPlugin& plugin)
{
    const auto xml = stateXml (plugin);

    for (const auto& p : plugin.parameters())
    {
        if (p.isBypass)
            continue;

        const auto* param = xml->getChildByAttribute ("id", p.name);

        if (param == nullptr
            || std::abs (p.plainOf (p.parameter->getValue()) - param->getDoubleAttribute ("value")) > 0.01)
            return false;
    }

    return true;
}

// Waits until the host sees the parameter values of the plug-in's state: they reach the host's
// side after the plug-in has changed its state.
void waitForTheHostToSeeTheState (HostedPlugin& plugin, const juce::String& what)
{
    pumpUntil ([&] { return hostSeesTheState (plugin); }, "the host to see the parameter values of " + what);
}

// Waits until the plug-in names another program than before, and the host sees its values.
void waitForAnotherProgram (HostedPlugin& plugin, const juce::String& before, const juce::String& what)
{
    pumpUntil ([&] { return currentProgramName (plugin) != before; }, what);
    waitForTheHostToSeeTheState (plugin, currentProgramName (plugin));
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
        moveThePointerAway();
        waitUntilDrawn (editor, isEditorBypassed (plugin));
        waitForTheHostToSeeTheState (plugin, currentProgramName (plugin));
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
            xscreen::click (arrow.x, arrow.y);
            waitForAnotherProgram (plugin, before, juce::String ("the ") + action + " arrow to load a preset");
            steps.add (describeStep (plugin, action));
        }

        // The menu: a press on the name opens it; over its first item ("Default Presets") the
        // factory list opens beside it; a click chooses the item.
        const auto shownWithEditor = xscreen::shownTopLevelWindows().size();
        const auto before = currentProgramName (plugin);
        const auto name = editor.onScreen (presetNameX, presetRowY);
        xscreen::click (name.x, name.y);
        const auto menu = waitForNewWindow (shownWithEditor, "the preset menu to open");

        pointAtMenuItem (menu, 0, "the preset menu's \"Default Presets\"");
        const auto factoryList = waitForNewWindow (shownWithEditor + 1, "the factory presets to open");
        chooseMenuItem (factoryList, invocation.presetMenuItem - 1,
                        "factory preset " + juce::String (invocation.presetMenuItem));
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

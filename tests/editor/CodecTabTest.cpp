// The codec page: its layout, its toggles writing "CODEC" and "Mono Bass", following every change of
// them on the message thread without writing anything back, and its picture.

#include "AllocationCounter.h"
#include "EditorTestSupport.h"
#include "MeterTestSupport.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace editor_testing;
using meter_test::pixelNear;
using meter_test::savePicture;

namespace
{
const juce::String codecID = "CODEC";
const juce::String monoBassID = "Mono Bass";

const char* const codecTexts[] = { "Off", "AAC 128 KBPS or higher", "HEAAC / XEAAC(32 to 96KBPS) / HD Radio",
                                   "MP3 128 KBPS" };

// What the host hears of the plug-in's parameters: every write and gesture. Writes on the message
// thread are kept in order; those from other threads are only counted, so that recording them
// allocates nothing there.
struct HostView : juce::AudioProcessorListener
{
    std::mutex lock;
    std::vector<std::pair<int, float>> messageThreadWrites;
    std::atomic<int> otherThreadWrites { 0 };
    std::atomic<int> gesturesBegun { 0 };
    std::atomic<int> gesturesEnded { 0 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
        {
            ++otherThreadWrites;
            return;
        }

        const std::scoped_lock guard (lock);
        messageThreadWrites.emplace_back (index, value);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gesturesBegun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gesturesEnded; }

    // The normalised values written to one parameter on the message thread, in order.
    std::vector<float> writesTo (int index)
    {
        const std::scoped_lock guard (lock);
        std::vector<float> values;

        for (const auto& [written, value] : messageThreadWrites)
            if (written == index)
                values.push_back (value);

        return values;
    }

    void clear()
    {
        const std::scoped_lock guard (lock);
        messageThreadWrites.clear();
        otherThreadWrites = 0;
        gesturesBegun = 0;
        gesturesEnded = 0;
    }
};

class CodecTabTest : public EditorFixture
{
protected:
    HostView host;

    void SetUp() override { processor->addListener (&host); }

    void TearDown() override
    {
        processor->removeListener (&host);
        EditorFixture::TearDown();
    }

    // The editor open on its codec page, as a user sees it.
    CodecTab& openCodecPage()
    {
        openEditor();
        tabs().setCurrentTabIndex (2);
        auto* page = dynamic_cast<CodecTab*> (tabs().getCurrentContentComponent());
        EXPECT_NE (page, nullptr);
        return *page;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->apvts.getParameter (id); }
    int indexOf (const juce::String& id) { return parameter (id).getParameterIndex(); }

    // Sets a parameter as a host's automation does, from a thread of its own.
    static void automate (juce::RangedAudioParameter& target, float normalised)
    {
        target.setValueNotifyingHost (normalised);
    }

    // The ticked codec toggle, or -1 when none or more than one is ticked.
    static int tickedCodec (CodecTab& page)
    {
        int ticked = -1;

        for (int i = 0; i < CodecTab::numCodecs; ++i)
        {
            if (page.getCodecButton (i).getToggleState())
            {
                if (ticked >= 0)
                    return -1;

                ticked = i;
            }
        }

        return ticked;
    }

    // A click as a user makes it: the button's own click, delivered through the message loop.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        pump (30);
    }
};

struct BoundsCase
{
    const char* what;
    juce::Rectangle<int> page;
    juce::Rectangle<int> logo;
    int toggleX, toggleWidth, toggleHeight;
    int codecY[4];
    int monoBassY;
};
} // namespace

TEST_F (CodecTabTest, LaysOutTheLogoAndAColumnOfTogglesInItsPage)
{
    // The page as the tab component gives it, and a page at the size it is built with: the side
    // margin is 148.5 pixels at 990 and the top margin 68.5 at 685, each taken to the even pixel.
    const BoundsCase cases[] = {
        { "the editor's page", { 0, 25, 990, 583 }, { 10, 506, 970, 67 }, 153, 684, 55, { 145, 200, 255, 310 }, 392 },
        { "a page of its own", { 0, 0, 1000, 685 }, { 10, 593, 980, 82 }, 155, 690, 65, { 170, 235, 300, 365 }, 462 },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<CodecTab> own;
        CodecTab* page = nullptr;

        if (c.page.getY() > 0)
        {
            page = &openCodecPage();
        }
        else
        {
            own = std::make_unique<CodecTab> (*processor);
            page = own.get();
        }

        EXPECT_EQ (page->getBounds(), c.page) << c.what;
        EXPECT_EQ (page->getProductLogo().getBounds(), c.logo) << c.what;
        EXPECT_TRUE (page->getProductLogo().isVisible()) << c.what;

        for (int i = 0; i < CodecTab::numCodecs; ++i)
        {
            auto& toggle = page->getCodecButton (i);
            EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (c.toggleX, c.codecY[i], c.toggleWidth, c.toggleHeight))
                << c.what << ", " << codecTexts[i];
            EXPECT_EQ (toggle.getButtonText(), codecTexts[i]);
            EXPECT_EQ (toggle.getRadioGroupId(), 1) << codecTexts[i];
            EXPECT_TRUE (toggle.isVisible());
            EXPECT_EQ (toggle.getParentComponent(), page);
        }

        auto& monoBass = page->getMonoBassButton();
        EXPECT_EQ (monoBass.getBounds(), juce::Rectangle<int> (c.toggleX, c.monoBassY, c.toggleWidth, c.toggleHeight))
            << c.what;
        EXPECT_EQ (monoBass.getButtonText(), "Mono Bass");
        EXPECT_EQ (monoBass.getRadioGroupId(), 0) << "an independent toggle";
        EXPECT_TRUE (monoBass.isVisible());

        own.reset();
        editor.reset();
    }
}

TEST_F (CodecTabTest, ClickingACodecToggleWritesItsIndexOnce)
{
    struct ClickCase
    {
        const char* what;
        int before, clicked;
    };

    // The radio group turns the ticked toggle off with a click notification of its own: the value
    // it showed is not written again, and the final value is the clicked one.
    const ClickCase cases[] = {
        { "\"MP3 128 KBPS\" while \"Off\" is ticked", 0, 3 },
        { "the ticked toggle again", 3, 3 },
        { "\"Off\" while \"AAC 128 KBPS or higher\" is ticked", 1, 0 },
        { "\"HEAAC / XEAAC(32 to 96KBPS) / HD Radio\" while \"Off\" is ticked", 0, 2 },
    };

    auto& page = openCodecPage();
    const auto codec = indexOf (codecID);

    for (const auto& c : cases)
    {
        processor->setCodec (c.before);
        ASSERT_EQ (tickedCodec (page), c.before) << c.what;
        host.clear();

        click (page.getCodecButton (c.clicked));

        const auto expected = (float) c.clicked / 3.0f;
        EXPECT_EQ (processor->getCodec(), c.clicked) << c.what;
        EXPECT_EQ (parameter (codecID).getValue(), expected) << c.what;
        EXPECT_EQ (host.writesTo (codec), std::vector<float> { expected }) << c.what;
        EXPECT_EQ (host.gesturesBegun.load(), 1) << c.what;
        EXPECT_EQ (host.gesturesEnded.load(), 1) << c.what;
        EXPECT_EQ (tickedCodec (page), c.clicked) << c.what << ": only the clicked toggle is ticked";
    }

    // A toggle clicked while the page still shows an older value (automation from the audio thread
    // has not reached it yet): the value it showed is never written back.
    processor->setCodec (0);
    std::thread ([this] { automate (parameter (codecID), 2.0f / 3.0f); }).join();
    ASSERT_EQ (tickedCodec (page), 0);
    host.clear();
    click (page.getCodecButton (3));
    EXPECT_EQ (processor->getCodec(), 3);
    EXPECT_EQ (host.writesTo (codec), std::vector<float> { 1.0f });
    EXPECT_EQ (tickedCodec (page), 3);
}

TEST_F (CodecTabTest, ClickingMonoBassSwitchesIt)
{
    auto& page = openCodecPage();
    const auto monoBass = indexOf (monoBassID);

    for (const auto on : { true, false })
    {
        host.clear();
        click (page.getMonoBassButton());

        EXPECT_EQ (processor->getMonoBass(), on);
        EXPECT_EQ (page.getMonoBassButton().getToggleState(), on);
        EXPECT_EQ (host.writesTo (monoBass), std::vector<float> { on ? 1.0f : 0.0f });
        EXPECT_EQ (host.gesturesBegun.load(), 1);
        EXPECT_EQ (host.gesturesEnded.load(), 1);
        EXPECT_EQ (tickedCodec (page), 0) << "the codec toggles are left alone";
    }
}

TEST_F (CodecTabTest, ShowsTheValuesItIsBuiltWith)
{
    processor->setCodec (2);
    processor->setMonoBass (true);
    host.clear();

    auto& page = openCodecPage();
    EXPECT_EQ (tickedCodec (page), 2);
    EXPECT_TRUE (page.getMonoBassButton().getToggleState());

    ASSERT_TRUE (waitForTimerTicks (CodecTab::reloadIntervalMs, "the page's reload timer"));
    EXPECT_TRUE (host.messageThreadWrites.empty()) << "opening the page writes nothing";
}

TEST_F (CodecTabTest, AutomationFromAnotherThreadReachesTheTogglesOnTheMessageThread)
{
    auto& page = openCodecPage();
    auto& codec = parameter (codecID);
    auto& monoBass = parameter (monoBassID);

    struct Burst
    {
        const char* what;
        std::vector<float> codecValues; // normalised, in order; the last one stays
        float monoBass;
        int shownCodec;
    };

    // Several changes before the message thread runs make one reload, with the latest values.
    const Burst bursts[] = {
        { "one change each", { 2.0f / 3.0f }, 1.0f, 2 },
        { "a sweep", { 1.0f / 3.0f, 1.0f, 0.0f, 2.0f / 3.0f, 1.0f }, 0.0f, 3 },
        { "back to off", { 0.0f }, 1.0f, 0 },
    };

    for (const auto& b : bursts)
    {
        host.clear();
        const auto ownBefore = std::make_pair (tickedCodec (page), page.getMonoBassButton().getToggleState());
        std::atomic<std::size_t> allocations { 0 };

        std::thread audio (
            [&]
            {
                const TestSupport::ScopedAllocationCounter counter;

                for (const auto value : b.codecValues)
                    automate (codec, value);

                automate (monoBass, b.monoBass);
                allocations = counter.getCount();
            });
        audio.join();

        // The other thread has touched no toggle and posted nothing that allocates.
        EXPECT_EQ (std::make_pair (tickedCodec (page), page.getMonoBassButton().getToggleState()), ownBefore) << b.what;

        if (TestSupport::ScopedAllocationCounter::isAvailable())
        {
            EXPECT_EQ (allocations.load(), 0u) << b.what;
        }

        EXPECT_TRUE (waitFor ("the page's reload timer to show the latest values",
                              [&] {
                                  return tickedCodec (page) == b.shownCodec
                                         && page.getMonoBassButton().getToggleState() == (b.monoBass > 0.5f);
                              }))
            << b.what << ": shows " << tickedCodec (page);

        // Later ticks neither change what the page shows nor write it back.
        ASSERT_TRUE (waitForTimerTicks (CodecTab::reloadIntervalMs, "the page's reload timer")) << b.what;
        EXPECT_EQ (tickedCodec (page), b.shownCodec) << b.what;
        EXPECT_EQ (host.otherThreadWrites.load(), (int) b.codecValues.size() + 1) << b.what;
        EXPECT_TRUE (host.messageThreadWrites.empty()) << b.what << ": the page wrote a value back";
        EXPECT_EQ (host.gesturesBegun.load(), 0) << b.what;
    }
}

TEST_F (CodecTabTest, PresetsAndRestoresReachTheTogglesWithoutWriteBack)
{
    auto& page = openCodecPage();
    auto& manager = processor->getPresetManager();
    const auto codec = indexOf (codecID);
    const auto monoBass = indexOf (monoBassID);

    // A user preset with "Mono Bass" on and "CODEC" 2, saved, then the setting changed back.
    const auto name = "CodecTabTest-" + juce::String (getpid());
    const auto file = manager.getPresetFolder().getChildFile (name + PresetManager::extension);
    processor->setCodec (2);
    processor->setMonoBass (true);
    ASSERT_TRUE (manager.savePreset (name, file));
    processor->setCodec (0);
    processor->setMonoBass (false);
    const auto saved = stateWith ({});
    processor->setCodec (3);
    processor->setMonoBass (true);
    const auto restoredLater = stateWith ({});
    processor->setCodec (0);
    processor->setMonoBass (false);
    ASSERT_EQ (tickedCodec (page), 0);

    struct SourceCase
    {
        const char* what;
        std::function<void()> change;
        bool onMessageThread;
        int shownCodec;
        bool shownMonoBass;
    };

    const SourceCase cases[] = {
        { "the user preset", [&] { ASSERT_TRUE (manager.loadPreset (name)); }, true, 2, true },
        { "a factory preset", [&] { ASSERT_TRUE (manager.loadDefaultPreset ("Heavy_-16LUFS")); }, true, 0, false },
        { "a host restore", [&] { restore (restoredLater); }, true, 3, true },
        { "a host restore on another thread", [&] { std::thread ([&] { restore (saved); }).join(); }, false, 0, false },
    };

    for (const auto& c : cases)
    {
        host.clear();
        c.change();

        // A change on the message thread shows at once; one from elsewhere once the loop runs.
        if (! c.onMessageThread)
        {
            EXPECT_EQ (tickedCodec (page), 3) << c.what << ": changed off the message thread";
        }

        EXPECT_TRUE (waitFor ("the page to show the new codec", [&] { return tickedCodec (page) == c.shownCodec; }))
            << c.what;
        ASSERT_TRUE (waitForTimerTicks (CodecTab::reloadIntervalMs, "the page's reload timer")) << c.what;
        EXPECT_EQ (tickedCodec (page), c.shownCodec) << c.what;
        EXPECT_EQ (page.getMonoBassButton().getToggleState(), c.shownMonoBass) << c.what;

        // Each parameter is written once, by the load or restore itself, never again by the page.
        const auto expectedWrites = c.onMessageThread ? 1u : 0u;
        EXPECT_EQ (host.writesTo (codec).size(), expectedWrites) << c.what;
        EXPECT_EQ (host.writesTo (monoBass).size(), expectedWrites) << c.what;
        EXPECT_EQ (host.gesturesBegun.load(), 0) << c.what;
    }

    file.deleteFile();
}

TEST_F (CodecTabTest, APendingReloadDoesNothingOnceThePageIsGone)
{
    auto& codec = parameter (codecID);
    auto& monoBass = parameter (monoBassID);

    // A reload that reached a page after it was gone would use freed memory (the sanitizer build
    // reports it) or write the values it found back to the host. Each step lets the message loop
    // deliver whatever was queued and tick every timer that would carry a reload.
    const auto letAReloadArrive = [] (const char* when)
    {
        EXPECT_TRUE (deliverQueuedMessages (when)) << when;
        EXPECT_TRUE (waitForTimerTicks (CodecTab::reloadIntervalMs, "a reload timer")) << when;
    };

    // The editor closes while automation is under way, its reload still pending; then automation
    // goes on with no page there to hear it.
    openCodecPage();
    host.clear();
    std::thread ([&] { automate (codec, 1.0f); }).join();
    editor.reset();
    letAReloadArrive ("the editor closed with a reload pending");

    std::thread (
        [&]
        {
            automate (codec, 1.0f / 3.0f);
            automate (monoBass, 1.0f);
        })
        .join();
    letAReloadArrive ("automation with no editor open");

    // A page of its own, destroyed the same way.
    auto page = std::make_unique<CodecTab> (*processor);
    std::thread ([&] { automate (monoBass, 0.0f); }).join();
    page.reset();
    processor->setCodec (2);
    letAReloadArrive ("a page of its own closed with a reload pending");

    // The host heard the automation and the test's own write, and nothing from a page.
    EXPECT_EQ (host.otherThreadWrites.load(), 4);
    EXPECT_EQ (host.writesTo (indexOf (codecID)), std::vector<float> { 2.0f / 3.0f });
    EXPECT_TRUE (host.writesTo (indexOf (monoBassID)).empty());
    EXPECT_EQ (host.gesturesBegun.load(), 0);
}

TEST_F (CodecTabTest, PictureShowsTitleTicksPanelAndLogo)
{
    processor->setCodec (2);
    auto& page = openCodecPage();
    const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    savePicture (image, "codec-tab");

    const auto softblack = vexalColours::softblack;
    const auto tickDisabled = juce::Colours::white.withAlpha (0.5f); // the framework's dark scheme
    const auto unticked = over (softblack, tickDisabled);
    const auto ticked = over (unticked, vexalColours::blue);

    // The lightBlack margin, five pixels wide, around the softblack panel.
    const juce::Point<int> margin[] = { { 2, 300 }, { 987, 300 }, { 500, 2 }, { 500, 580 }, { 0, 0 } };
    const juce::Point<int> panel[] = { { 5, 300 }, { 984, 300 }, { 500, 5 }, { 500, 470 }, { 100, 300 } };

    for (const auto& p : margin)
        EXPECT_TRUE (pixelNear (image, p.x, p.y, vexalColours::lightBlack)) << "margin";

    for (const auto& p : panel)
        EXPECT_TRUE (pixelNear (image, p.x, p.y, softblack)) << "panel";

    // The title: brightGrey text, one line centred in the 50 pixels under the panel's top.
    juce::Rectangle<int> title;

    for (int y = 5; y < 145; ++y)
        for (int x = 5; x < 985; ++x)
            if (! meter_test::colourNear (image.getPixelAt (x, y), softblack, 3))
                title = title.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                        : title.getUnion (juce::Rectangle<int> (x, y, 1, 1));

    const auto titleWidth = getRoboto().withPointHeight (18.0f).getStringWidthFloat ("CODEC MIRANTE");
    EXPECT_NEAR (title.getCentreX(), 495, 2) << title.toString();
    EXPECT_NEAR (title.getCentreY(), 40, 3) << title.toString();
    EXPECT_NEAR (title.getWidth(), titleWidth, 3) << title.toString();
    EXPECT_LE (title.getHeight(), 16) << title.toString();
    EXPECT_TRUE (meter_test::containsColour (image, title, vexalColours::brightGrey, 6));

    // The ticks, drawn four times larger: a ring and a dot in the tick-disabled colour, blue for the
    // ticked toggle. The box of a 55-pixel toggle is 16.5 pixels, 4 from its left, centred in height.
    constexpr int scale = 4;
    const auto ticks = page.createComponentSnapshot ({ 153, 145, 30, 302 }, true, (float) scale);
    savePicture (ticks, "codec-tab-ticks");

    struct TickProbe
    {
        const char* what;
        float x, y; // in the page
        juce::Colour expected;
    };

    const auto rowOf = [] (int row) { return (float) (145 + 55 * row) + 27.5f; };
    const TickProbe probes[] = {
        { "ticked dot", 165.25f, rowOf (2), ticked },
        { "ticked ring, left", 157.0f, rowOf (2), ticked },
        { "ticked ring, top", 165.25f, rowOf (2) - 8.25f, ticked },
        { "between ring and dot, ticked", 158.9f, rowOf (2), softblack },
        { "unticked dot", 165.25f, rowOf (0), unticked },
        { "unticked ring, left", 157.0f, rowOf (0), unticked },
        { "unticked ring, bottom", 165.25f, rowOf (3) + 8.25f, unticked },
        { "between ring and dot, unticked", 171.6f, rowOf (1), softblack },
        { "Mono Bass, off", 165.25f, 392.0f + 27.5f, unticked },
        { "left of the ring", 155.5f, rowOf (2), softblack },
    };

    for (const auto& p : probes)
    {
        const auto x = juce::roundToInt ((p.x - 153.0f) * scale);
        const auto y = juce::roundToInt ((p.y - 145.0f) * scale);
        EXPECT_TRUE (pixelNear (ticks, x, y, p.expected, 4)) << p.what;
    }

    // The framework's toggle text, left-aligned beside the tick box in the default text colour.
    for (int i = 0; i < CodecTab::numCodecs; ++i)
        EXPECT_TRUE (meter_test::containsColour (image, { 180, 145 + 55 * i + 20, 30, 15 }, juce::Colours::white, 40))
            << codecTexts[i];

    // The logo fills its strip's middle and leaves the panel around it.
    juce::Rectangle<int> logo;

    for (int y = 496; y < 578; ++y)
        for (int x = 5; x < 985; ++x)
            if (! meter_test::colourNear (image.getPixelAt (x, y), softblack, 3))
                logo = logo.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                      : logo.getUnion (juce::Rectangle<int> (x, y, 1, 1));

    EXPECT_FALSE (logo.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (10, 506, 970, 67).contains (logo)) << logo.toString();
    EXPECT_NEAR (logo.getCentreX(), 495, 3) << logo.toString();
    EXPECT_GE (logo.getHeight(), 60) << logo.toString();
}

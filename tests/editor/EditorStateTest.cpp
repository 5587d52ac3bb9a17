#include "EditorTestSupport.h"

#include "ProcessorHarness.h"

#include <atomic>
#include <thread>

using namespace editor_testing;

namespace
{
class EditorState : public EditorFixture
{
};

// Records whether every change of a component's children came on the message thread.
struct ThreadWatch : juce::ComponentListener
{
    std::atomic<int> changes { 0 };
    std::atomic<int> offMessageThread { 0 };

    void componentChildrenChanged (juce::Component&) override
    {
        ++changes;

        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
    }
};
} // namespace

TEST_F (EditorState, RestoreOnAnotherThreadReachesTheComponentsOnTheMessageThread)
{
    openEditor();
    ThreadWatch watch;
    tabs().addComponentListener (&watch);

    const auto blob = stateWith ({ { IDs::selectedTab, 2 }, { IDs::bypassToggle, true } });
    std::thread host ([&] { restore (blob); });
    host.join();

    // Nothing has touched the components yet: the reload waits for the message loop.
    EXPECT_EQ (tabs().getCurrentTabIndex(), 0);
    EXPECT_FALSE (bypassButton().getToggleState());
    EXPECT_TRUE (processor->bypassFlag.get());

    pump();

    EXPECT_EQ (tabs().getCurrentTabIndex(), 2);
    EXPECT_TRUE (bypassButton().getToggleState());
    EXPECT_GT (watch.changes.load(), 0);
    EXPECT_EQ (watch.offMessageThread.load(), 0);
    tabs().removeComponentListener (&watch);
}

TEST_F (EditorState, RestoreAndPresetLoadOnTheMessageThread)
{
    openEditor();

    restore (stateWith ({ { IDs::selectedTab, 1 }, { IDs::bypassToggle, "1" } }));
    pump();
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
    EXPECT_TRUE (bypassButton().getToggleState());

    // A preset load replaces the tree but carries the editor's properties over: nothing changes.
    ASSERT_TRUE (processor->getPresetManager().loadDefaultPreset ("Heavy_-16LUFS"));
    pump();
    EXPECT_EQ (tabs().getCurrentTabIndex(), 1);
    EXPECT_TRUE (bypassButton().getToggleState());
    EXPECT_EQ ((int) state().getProperty (IDs::selectedTab), 1);
}

TEST_F (EditorState, ReloadSeesTheDefaultsOfPropertiesTheRestoredStateLacks)
{
    openEditor();
    tabs().setCurrentTabIndex (1);

    // The processor adds a missing levelsToggleB (the Loudness tab meters the output) only after
    // the tree has been replaced: the editor must read it afterwards, not as the tree arrives.
    restore (stateWith ({ { IDs::selectedTab, 1 }, { IDs::levelsToggleB, false } }));
    pump();
    ASSERT_FALSE (dynamic_cast<LoudnessTab&> (*tabs().getTabContentComponent (1)).getLevelsButtonState());

    restore (stateWith ({ { IDs::selectedTab, 1 } }, IDs::levelsToggleB));
    pump();
    EXPECT_TRUE (dynamic_cast<LoudnessTab&> (*tabs().getTabContentComponent (1)).getLevelsButtonState());
    EXPECT_TRUE ((bool) state().getProperty (IDs::levelsToggleB));
}

// A reload delivered to the closed editor would use freed memory: the sanitizer build reports it.
TEST_F (EditorState, PendingReloadIsDroppedWhenTheEditorCloses)
{
    openEditor();
    const auto blob = stateWith ({ { IDs::selectedTab, 2 } });
    std::thread host ([&] { restore (blob); });
    host.join();

    editor.reset();
    EXPECT_TRUE (deliverQueuedMessages ("the reload queued for the closed editor"));
}

TEST_F (EditorState, TheTabInViewDecidesWhichSignalTheProcessorMeters)
{
    using testing_support::makeNoise;

    // The output 30 dB down: input and output levels lie far apart.
    processor = testing_support::makePreparedProcessor();
    testing_support::setParameter (*processor, "Master Out", -30.0f);
    openEditor();

    // A second of audio, read after every block as the editor's meters poll the level.
    const auto levelAfterASecond = [this]
    {
        auto level = 0.0f;

        for (int block = 0; block < 94; ++block)
        {
            auto audio = makeNoise (2, 512, 0.5f, (unsigned) block);
            testing_support::processInBlocks (*processor, audio, { 512 });
            level = processor->getPeakLevel (0);
        }

        return level;
    };

    // Processing tab: the input (-6 dBFS peaks); Loudness tab: the output; Codec tab: unchanged.
    const std::pair<int, bool> steps[] = { { 0, false }, { 1, true }, { 0, false }, { 1, true }, { 2, true } };

    for (const auto& [tab, metersOutput] : steps)
    {
        tabs().setCurrentTabIndex (tab);
        const auto level = levelAfterASecond();

        if (metersOutput)
            EXPECT_LT (level, -20.0f) << "tab " << tab;
        else
            EXPECT_NEAR (level, -6.0f, 1.5f) << "tab " << tab;
    }
}

#include "EditorTestSupport.h"

#include "ProcessorHarness.h"

#include <thread>

using namespace editor_testing;

// Which signal the levels panels show (input or processed output) is kept per tab in the state
// tree, and the processor meters one of them at a time: the one the panel in view asks for. A host
// restore or a preset load replaces the tree while the editor is open, perhaps on another tab;
// the editor must then show the restored tab and both restored sources, keep them in the tree, and
// have the processor meter what the panel in view says.

namespace
{
enum class Source
{
    input,
    output,
    unclear
};

const char* describe (Source source)
{
    switch (source)
    {
        case Source::input:
            return "input";
        case Source::output:
            return "output";
        default:
            return "neither";
    }
}

Source sourceOf (bool metersOutput) { return metersOutput ? Source::output : Source::input; }

// The editor's view of the state: the open tab and the two panels' toggles.
struct View
{
    int tab;
    bool processingOutput, loudnessOutput;
};

class RestoreMeterSource : public EditorFixture
{
protected:
    void SetUp() override { processor = testing_support::makePreparedProcessor(); }

    // The editor opened on a tab with the two panels' toggles set, as a user left them.
    void openEditorOn (const View& view)
    {
        state().setProperty (IDs::selectedTab, view.tab, nullptr);
        state().setProperty (IDs::levelsToggleA, view.processingOutput, nullptr);
        state().setProperty (IDs::levelsToggleB, view.loudnessOutput, nullptr);
        openEditor();
    }

    View shown()
    {
        return { tabs().getCurrentTabIndex(),
                 dynamic_cast<ProcessingTab&> (*tabs().getTabContentComponent (0)).getLevelsButtonState(),
                 dynamic_cast<LoudnessTab&> (*tabs().getTabContentComponent (1)).getLevelsButtonState() };
    }

    View stored()
    {
        return { (int) state().getProperty (IDs::selectedTab), (bool) state().getProperty (IDs::levelsToggleA),
                 (bool) state().getProperty (IDs::levelsToggleB) };
    }

    // The state a host keeps, with the view given.
    juce::MemoryBlock stateShowing (const View& view)
    {
        return stateWith ({ { IDs::selectedTab, view.tab },
                            { IDs::levelsToggleA, view.processingOutput },
                            { IDs::levelsToggleB, view.loudnessOutput } });
    }

    // A host's restore of a state with the view given, made on the host's own thread; the editor
    // reloads on the message thread later.
    void restoreOnTheHostsThread (const View& view)
    {
        const auto blob = stateShowing (view);
        std::thread host ([&] { restore (blob); });
        host.join();
    }

    // Which signal the processor's level reading follows: the input is noise at -6 dBFS peak and
    // the output 30 dB down. The level chains start afresh, so the reading is that of the audio
    // that follows and not the fall of an earlier, louder one; it is read after every block, as
    // the editor's meters poll it (a reading also tells the level ring how much to keep).
    Source meteredSource()
    {
        testing_support::setParameter (*processor, "Master Out", -30.0f);
        processor->prepareToPlay (48000.0, 512);
        auto level = processor->getPeakLevel (0);

        for (int block = 0; block < 4; ++block)
        {
            auto audio = testing_support::makeNoise (2, 512, 0.5f, (unsigned) block);
            testing_support::processInBlocks (*processor, audio, { 512 });
            level = processor->getPeakLevel (0);
        }

        return level > -12.0f ? Source::input : (level < -18.0f ? Source::output : Source::unclear);
    }
};

std::string describe (const View& view)
{
    return "tab " + std::to_string (view.tab) + ", Processing " + (view.processingOutput ? "Output" : "Input")
           + ", Loudness " + (view.loudnessOutput ? "Output" : "Input");
}

testing::AssertionResult sameView (const View& found, const View& expected)
{
    if (found.tab == expected.tab && found.processingOutput == expected.processingOutput
        && found.loudnessOutput == expected.loudnessOutput)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << describe (found) << ", expected " << describe (expected);
}

// Every tab the editor may be on, every tab a restore may name, every pair of toggles.
std::vector<std::pair<View, View>> restoreCases()
{
    std::vector<std::pair<View, View>> cases;

    for (int from = 0; from < GUI::numTabs; ++from)
        for (int to = 0; to < GUI::numTabs; ++to)
            for (const auto a : { false, true })
                for (const auto b : { false, true })
                    // The panels show the other source than the restore brings, so that an old toggle
                    // written back over a restored one shows.
                    cases.push_back ({ { from, ! a, ! b }, { to, a, b } });

    return cases;
}
} // namespace

TEST_F (RestoreMeterSource, HostRestoreAppliesTheTabAndBothSourcesTogether)
{
    for (const auto& [before, restored] : restoreCases())
    {
        SCOPED_TRACE ("editor on " + describe (before) + "; restoring " + describe (restored));
        processor = testing_support::makePreparedProcessor();
        openEditorOn (before);
        const auto sourceBefore = restored.tab == 2 ? meteredSource() : Source::unclear;

        restore (stateShowing (restored));
        ASSERT_TRUE (deliverQueuedMessages ("the restore"));

        EXPECT_TRUE (sameView (shown(), restored)) << "the editor shows";
        EXPECT_TRUE (sameView (stored(), restored)) << "the state tree holds";

        // The panel in view decides; on the Codec tab no panel is in view and nothing changes.
        const auto expectedSource = restored.tab == 0   ? sourceOf (restored.processingOutput)
                                    : restored.tab == 1 ? sourceOf (restored.loudnessOutput)
                                                        : sourceBefore;
        const auto source = meteredSource();
        EXPECT_EQ (source, expectedSource) << "the processor meters the " << describe (source);

        // The user's own tab switches go on telling the processor what the panel in view shows,
        // and leave the restored toggles as they are.
        for (const auto tab : { 1, 0 })
        {
            tabs().setCurrentTabIndex (tab);
            const auto afterSwitch = meteredSource();
            EXPECT_EQ (afterSwitch, sourceOf (tab == 0 ? restored.processingOutput : restored.loudnessOutput))
                << "after switching to tab " << tab << " the processor meters the " << describe (afterSwitch);
            EXPECT_TRUE (sameView (stored(), { tab, restored.processingOutput, restored.loudnessOutput }))
                << "after switching to tab " << tab << ", the state tree holds";
        }

        editor.reset();
    }
}

TEST_F (RestoreMeterSource, RestoreFromTheHostsThreadWithTheEditorOnAnotherTab)
{
    openEditorOn ({ 0, false, true });
    const View restored { 1, true, false };
    restoreOnTheHostsThread (restored);
    ASSERT_TRUE (deliverQueuedMessages ("the restore"));

    EXPECT_TRUE (sameView (shown(), restored)) << "the editor shows";
    EXPECT_TRUE (sameView (stored(), restored)) << "the state tree holds";
    EXPECT_EQ (meteredSource(), Source::input);
}

TEST_F (RestoreMeterSource, ATabSwitchBeforeTheReloadDoesNotOverwriteTheRestoredState)
{
    // The host restores on its own thread; before the editor has reloaded, the user clicks a tab
    // (or presses Ctrl+2). The restored tab and sources win, and nothing of the old panels reaches
    // the restored tree.
    openEditorOn ({ 0, false, true });
    const View restored { 2, true, false };
    restoreOnTheHostsThread (restored);
    tabs().setCurrentTabIndex (1);

    EXPECT_TRUE (sameView (stored(), restored)) << "before the reload, the state tree holds";

    ASSERT_TRUE (deliverQueuedMessages ("the restore"));
    EXPECT_TRUE (sameView (shown(), restored)) << "the editor shows";
    EXPECT_TRUE (sameView (stored(), restored)) << "the state tree holds";

    tabs().setCurrentTabIndex (1);
    EXPECT_EQ (meteredSource(), Source::input) << "the Loudness panel now meters the input";
    EXPECT_TRUE (sameView (stored(), { 1, true, false }))
        << "after switching to the Loudness tab, the state tree holds";
}

TEST_F (RestoreMeterSource, PresetLoadKeepsTheTabAndBothSources)
{
    // A preset carries no view of its own: the tab and the sources shown before stay, in the tree,
    // on the screen and in what the processor meters.
    for (int tab = 0; tab < GUI::numTabs; ++tab)
    {
        for (const auto a : { false, true })
        {
            for (const auto b : { false, true })
            {
                const View view { tab, a, b };
                SCOPED_TRACE ("editor on " + describe (view));
                processor = testing_support::makePreparedProcessor();
                openEditorOn (view);
                const auto sourceBefore = meteredSource();

                ASSERT_TRUE (processor->getPresetManager().loadDefaultPreset ("Heavy_-16LUFS"));
                ASSERT_TRUE (deliverQueuedMessages ("the preset load"));

                EXPECT_TRUE (sameView (shown(), view)) << "the editor shows";
                EXPECT_TRUE (sameView (stored(), view)) << "the state tree holds";
                EXPECT_EQ (meteredSource(), sourceBefore);

                editor.reset();
            }
        }
    }
}

TEST_F (RestoreMeterSource, PresetLoadRightAfterARestoreKeepsTheRestoredView)
{
    // The host restores on its own thread and the user loads a preset before the editor has
    // reloaded: the preset carries the restored tab and sources over, and the editor applies them.
    openEditorOn ({ 0, false, true });
    const View restored { 1, true, false };
    restoreOnTheHostsThread (restored);
    ASSERT_TRUE (processor->getPresetManager().loadDefaultPreset ("Light_-16LUFS"));
    ASSERT_TRUE (deliverQueuedMessages ("the restore and the preset load"));

    EXPECT_TRUE (sameView (shown(), restored)) << "the editor shows";
    EXPECT_TRUE (sameView (stored(), restored)) << "the state tree holds";
    EXPECT_EQ (meteredSource(), Source::input);
}

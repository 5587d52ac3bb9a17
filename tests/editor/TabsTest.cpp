// The Processing and Loudness tabs: every bound of their layout at the page size the tab component
// gives them (990 x 583), their knobs against the parameter table, the parameter hand-offs from
// other threads, the toggles, the reset button, and the panels they paint.

#include "EditorTestSupport.h"
#include "MeterTestSupport.h"
#include "ProcessorHarness.h"

#include <thread>

using namespace editor_testing;
using meter_test::containsColour;
using meter_test::pixelNear;

namespace
{
using Box = juce::Rectangle<int>;

// The direct children of a component that are of a type, in the order they were added.
template <typename T>
std::vector<T*> childrenOf (juce::Component& parent)
{
    std::vector<T*> found;

    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child))
            found.push_back (typed);

    return found;
}

template <typename Tab>
struct TabRig
{
    std::unique_ptr<DirevezuzU2vAudioProcessor> processor;
    Tab tab;

    explicit TabRig (std::unique_ptr<DirevezuzU2vAudioProcessor> p = std::make_unique<DirevezuzU2vAudioProcessor>())
        : processor (std::move (p)), tab (*processor)
    {
        tab.setBounds (0, 0, 990, 583);
    }

    std::vector<juce::Slider*> knobs() { return childrenOf<juce::Slider> (tab); }
    std::vector<VexalLabel*> captions() { return childrenOf<VexalLabel> (tab); }
    std::vector<VexalTextButton*> buttons() { return childrenOf<VexalTextButton> (tab); }
    std::vector<VexalGRMeter*> gainMeters() { return childrenOf<VexalGRMeter> (tab); }
    VexalLevels& levels() { return *childrenOf<VexalLevels> (tab).at (0); }

    float value (int row) { return processor->apvts.getRawParameterValue (tvParamIDs[(size_t) row])->load(); }

    void set (int row, float plain) { testing_support::setParameter (*processor, tvParamIDs[(size_t) row], plain); }
};

using ProcessingRig = TabRig<ProcessingTab>;
using LoudnessRig = TabRig<LoudnessTab>;

template <typename T>
std::vector<Box> boundsOf (const std::vector<T*>& components)
{
    std::vector<Box> bounds;

    for (auto* c : components)
        bounds.push_back (c->getBounds());

    return bounds;
}

std::vector<Box> knobBoxes (std::initializer_list<int> xs, int width)
{
    std::vector<Box> boxes;

    for (auto x : xs)
        boxes.emplace_back (x, 469, width, 81);

    return boxes;
}

std::vector<Box> captionBoxes (std::initializer_list<int> xs, int width)
{
    std::vector<Box> boxes;

    for (auto x : xs)
        boxes.emplace_back (x, 550, width, 28);

    return boxes;
}

// Polls every meter of a page once, as their timers do, but driven by hand: what the page shows
// afterwards is what the readings gave. Returns the number of widgets polled.
int pollEveryMeter (juce::Component& parent)
{
    const auto poll = [] (juce::Component* widget)
    {
        if (auto* meter = dynamic_cast<MeterTimers*> (widget))
            meter->timerCallback (MeterTimers::pollTimer);
        else if (auto* gainMeter = dynamic_cast<VexalGRMeter*> (widget))
            gainMeter->timerCallback();
        else if (auto* lamp = dynamic_cast<VexalGateMeter*> (widget))
            lamp->timerCallback();
        else if (auto* slider = dynamic_cast<VexalFreezeSlider*> (widget))
            slider->timerCallback();
        else
            return 0;

        return 1;
    };

    int polled = 0;

    for (auto* child : parent.getChildren())
        polled += poll (child) + pollEveryMeter (*child);

    return polled;
}

// The four panels both tabs paint: controls, levels, the middle panel and final.
const Box panels[] = { { 5, 443, 980, 135 }, { 5, 5, 207, 428 }, { 222, 5, 485, 428 }, { 717, 5, 268, 428 } };

// Each panel is softblack to its edges on the lightBlack page, its title in brightGrey over it.
void expectPanels (juce::Component& tab, const char* const (&titles)[4])
{
    const auto image = meter_test::snapshot (tab);

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& p = panels[i];
        EXPECT_TRUE (pixelNear (image, p.getX(), p.getBottom() - 1, vexalColours::softblack)) << titles[i];
        EXPECT_TRUE (pixelNear (image, p.getRight() - 1, p.getY(), vexalColours::softblack)) << titles[i];
        EXPECT_TRUE (pixelNear (image, p.getX() - 1, p.getY() + 3, vexalColours::lightBlack)) << titles[i];
        EXPECT_TRUE (pixelNear (image, p.getRight(), p.getBottom(), vexalColours::lightBlack)) << titles[i];

        // The title is centred on the 10 px strip 10 px inside the panel's top.
        const auto strip = p.reduced (10).removeFromTop (10);
        const auto width = (int) std::ceil (getRoboto().withPointHeight (18.0f).getStringWidthFloat (titles[i]));
        const auto textBox = strip.withSizeKeepingCentre (width, 22);
        EXPECT_TRUE (containsColour (image, textBox, vexalColours::brightGrey)) << titles[i];
        EXPECT_FALSE (
            containsColour (image, textBox.withX (textBox.getX() - 14).withWidth (10), vexalColours::brightGrey))
            << titles[i] << " is not centred";
        EXPECT_FALSE (
            containsColour (image, textBox.withX (textBox.getRight() + 4).withWidth (10), vexalColours::brightGrey))
            << titles[i] << " is not centred";
    }
}
} // namespace

//==============================================================================
TEST (ProcessingTabLayout, EveryBoundAtThePageSize)
{
    ProcessingRig rig;
    auto& tab = rig.tab;

    EXPECT_EQ (rig.levels().getBounds(), Box (5, 30, 207, 403));
    EXPECT_EQ (boundsOf (rig.gainMeters()), (std::vector<Box> { { 229, 49, 107, 288 },
                                                                { 350, 49, 107, 288 },
                                                                { 471, 49, 107, 288 },
                                                                { 592, 49, 107, 288 },
                                                                { 740, 49, 107, 288 },
                                                                { 855, 49, 107, 288 } }));
    EXPECT_EQ (boundsOf (childrenOf<VexalGateMeter> (tab)),
               (std::vector<Box> {
                   { 222, 337, 121, 33 }, { 343, 337, 121, 33 }, { 464, 337, 121, 33 }, { 585, 337, 121, 33 } }));
    EXPECT_EQ (boundsOf (childrenOf<FreezeLabel> (tab)), (std::vector<Box> { { 272, 370, 384, 15 } }));
    EXPECT_EQ (boundsOf (childrenOf<VexalLUFSReading> (tab)),
               (std::vector<Box> { { 733, 337, 236, 40 }, { 733, 377, 236, 40 } }));
    EXPECT_EQ (boundsOf (childrenOf<TolvarineLogo> (tab)), (std::vector<Box> { { 16, 440, 121, 135 } }));
    EXPECT_EQ (boundsOf (rig.knobs()), knobBoxes ({ 152, 268, 384, 500, 616, 732 }, 116));
    EXPECT_EQ (boundsOf (rig.captions()), captionBoxes ({ 152, 268, 384, 500, 616, 732 }, 116));
    EXPECT_EQ (boundsOf (rig.buttons()), (std::vector<Box> { { 863, 453, 121, 57 }, { 863, 510, 121, 58 } }));

    const char* titles[] = { "PERSONALIZE", "LEVELS", "DYNAMICS METERING", "FINAL" };
    expectPanels (tab, titles);

    // The tab is built at 1000 x 685; the tab component lays it out at 990 x 583.
    ProcessingTab fresh (*rig.processor);
    EXPECT_EQ (fresh.getBounds(), Box (0, 0, 1000, 685));
}

TEST (LoudnessTabLayout, EveryBoundAtThePageSize)
{
    LoudnessRig rig;
    auto& tab = rig.tab;

    EXPECT_EQ (rig.levels().getBounds(), Box (5, 30, 207, 403));
    EXPECT_EQ (boundsOf (childrenOf<VexalLoudnessMeter> (tab)),
               (std::vector<Box> { { 222, 49, 161, 301 }, { 383, 49, 161, 301 }, { 544, 49, 161, 301 } }));
    EXPECT_EQ (boundsOf (rig.gainMeters()), (std::vector<Box> { { 740, 49, 107, 288 }, { 855, 49, 107, 288 } }));
    EXPECT_EQ (boundsOf (childrenOf<VexalLUFSReading> (tab)),
               (std::vector<Box> { { 733, 337, 236, 40 }, { 733, 377, 236, 40 } }));
    EXPECT_EQ (boundsOf (childrenOf<TolvarineLogo> (tab)), (std::vector<Box> { { 16, 440, 121, 135 } }));
    EXPECT_EQ (boundsOf (rig.knobs()), knobBoxes ({ 149, 290, 713, 854 }, 117));
    EXPECT_EQ (boundsOf (rig.captions()), captionBoxes ({ 149, 290, 713, 854 }, 117));
    // Mode toggle, window toggle, reset button.
    EXPECT_EQ (boundsOf (rig.buttons()),
               (std::vector<Box> { { 431, 469, 117, 109 }, { 572, 469, 117, 109 }, { 383, 381, 161, 55 } }));
    EXPECT_EQ (rig.buttons()[2]->getBoxBounds(), Box (33, 15, 95, 25)) << "the reset button's box fits its caption";

    const char* titles[] = { "LOUDNESS LEVELER", "LEVELS", "ITU-1770 LOUDNESS METERING", "FINAL" };
    expectPanels (tab, titles);

    LoudnessTab fresh (*rig.processor);
    EXPECT_EQ (fresh.getBounds(), Box (0, 0, 1000, 685));
}

//==============================================================================
// Caption, suffix, range, default and accessible texts of every knob, by the row it stands for.
TEST (TabKnobs, FollowTheParameterTable)
{
    ProcessingRig processing;
    LoudnessRig loudness;

    const std::pair<juce::Component*, std::vector<int>> tabs[] = {
        { &processing.tab, { 0, 1, 2, 3, 4, 5 } },
        { &loudness.tab, { TvParam::lufsTarget, TvParam::lufsDrive, TvParam::truePeak, TvParam::masterOut } },
    };

    for (const auto& [tab, rows] : tabs)
    {
        const auto knobs = childrenOf<juce::Slider> (*tab);
        const auto captions = childrenOf<VexalLabel> (*tab);
        ASSERT_EQ (knobs.size(), rows.size());
        ASSERT_EQ (captions.size(), rows.size());

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto row = (size_t) rows[i];
            auto& knob = *knobs[i];
            const auto& range = tvParamRanges[row];
            const auto label = tvParamIDs[row];

            EXPECT_NE (dynamic_cast<const VexalRotarySlider*> (&knob), nullptr) << label;
            EXPECT_EQ (knob.getTitle(), tvParamIDs[row]);
            EXPECT_EQ (knob.getDescription(), tvAccessibilityDescriptions[row]) << label;
            EXPECT_EQ (captions[i]->getLines(), juce::StringArray (tvParamLabels[row])) << label;
            EXPECT_EQ (captions[i]->getTextColor(), vexalColours::brightGrey) << label;
            EXPECT_EQ (knob.getTextValueSuffix(), tvParamSuffix[row]) << label;
            EXPECT_TRUE (knob.getTextFromValue (knob.getValue()).endsWith (tvParamSuffix[row])) << label;
            EXPECT_DOUBLE_EQ (knob.getMinimum(), range.start) << label;
            EXPECT_DOUBLE_EQ (knob.getMaximum(), range.end) << label;
            EXPECT_DOUBLE_EQ (knob.getInterval(), range.interval) << label;
            EXPECT_DOUBLE_EQ (knob.getValue(), tvParamDefaults[row]) << label;
            EXPECT_TRUE (knob.isDoubleClickReturnEnabled()) << label;
            EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), tvParamDefaults[row]) << label;
            EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << label;
            EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << label;
            EXPECT_EQ (knob.findColour (juce::Slider::thumbColourId), vexalColours::blue) << label;
        }
    }
}

//==============================================================================
// A host's automation arrives on its own thread: the tabs store it there and apply it on the
// message thread, at their next 20 ms tick.
TEST (TabHandOff, GateToZeroFromAnotherThreadSwitchesTheBandScalesOnTheMessageThread)
{
    ProcessingRig rig;
    const auto meters = rig.gainMeters();
    const auto lowestTicks = [&]
    {
        std::vector<float> lowest;

        for (auto* meter : meters)
            lowest.push_back (meter->getScale().getLowest());

        return lowest;
    };

    // "Gate to Zero" starts on: the bands on -40 to 0 at once, the final meters on -10 to 0.
    const std::vector<float> gateToZero { -40.0f, -40.0f, -40.0f, -40.0f, -10.0f, -10.0f };
    const std::vector<float> gateFreeze { -20.0f, -20.0f, -20.0f, -20.0f, -10.0f, -10.0f };
    ASSERT_EQ (lowestTicks(), gateToZero);

    for (const auto& step : { std::pair { 0.0f, gateFreeze }, std::pair { 1.0f, gateToZero } })
    {
        const auto on = step.first;
        const auto& expected = step.second;
        std::thread automation ([&] { rig.set (TvParam::gateToZero, on); });
        automation.join();

        EXPECT_NE (lowestTicks(), expected) << "applied on the automation thread";
        EXPECT_TRUE (waitFor ("the tab's timer to switch the band scales", [&] { return lowestTicks() == expected; }))
            << "\"Gate to Zero\" " << on << ": " << testing::PrintToString (lowestTicks());
    }

    // Another parameter changes nothing; a page built with "Gate to Zero" off starts on -20 to +20.
    rig.set (TvParam::drive, 3.0f);
    rig.set (TvParam::gateToZero, 0.0f);
    pump (60);
    ProcessingTab reopened (*rig.processor);
    EXPECT_EQ (childrenOf<VexalGRMeter> (reopened)[0]->getScale().getLowest(), -20.0f);
}

TEST (TabHandOff, LufsTargetFromAnotherThreadReachesTheLoudnessMetersOnTheMessageThread)
{
    LoudnessRig rig;
    const auto meters = childrenOf<VexalLoudnessMeter> (rig.tab);
    ASSERT_EQ (meters.size(), 3u);

    const auto targetsAre = [&] (float target)
    {
        for (auto* meter : meters)
            if (meter->getBar().getLUFSTarget() != target || meter->getReadingDisplay().getLUFSTarget() != target)
                return false;

        return true;
    };

    EXPECT_TRUE (targetsAre (-16.0f));

    for (const auto target : { -23.0f, -10.5f })
    {
        std::thread automation ([&] { rig.set (TvParam::lufsTarget, target); });
        automation.join();

        EXPECT_FALSE (targetsAre (target)) << "applied on the automation thread";
        EXPECT_TRUE (
            waitFor ("the tab's timer to pass the target to the loudness meters", [&] { return targetsAre (target); }))
            << target;
    }

    // A tab opened later starts at the parameter's target.
    LoudnessTab reopened (*rig.processor);
    EXPECT_EQ (childrenOf<VexalLoudnessMeter> (reopened)[2]->getBar().getLUFSTarget(), -10.5f);
}

//==============================================================================
TEST (TabToggles, CaptionsFollowTheirParametersAndClicksFlipThem)
{
    ProcessingRig processing;
    LoudnessRig loudness;

    struct Case
    {
        VexalTextButton* button;
        std::function<void (int, float)> set;
        std::function<float (int)> value;
        int row;
        juce::StringArray off, on;
    };

    const auto setterOf = [] (auto& rig) { return [&rig] (int row, float v) { rig.set (row, v); }; };
    const auto valueOf = [] (auto& rig) { return [&rig] (int row) { return rig.value (row); }; };

    const Case cases[] = {
        { processing.buttons()[0],
          setterOf (processing),
          valueOf (processing),
          TvParam::tolvarineBass,
          { "Tolvarine", "Bass" },
          { "Tolvarine", "Bass" } },
        { processing.buttons()[1],
          setterOf (processing),
          valueOf (processing),
          TvParam::gateToZero,
          { "Gate to", "Zero" },
          { "Gate", "Freeze" } },
        { loudness.buttons()[0],
          setterOf (loudness),
          valueOf (loudness),
          TvParam::aesLoudnessMode,
          { "Active" },
          { "Bypass" } },
        { loudness.buttons()[1],
          setterOf (loudness),
          valueOf (loudness),
          TvParam::sixtySecondWindow,
          { "Tight" },
          { "Natural" } },
    };

    for (const auto& c : cases)
    {
        const auto label = tvParamIDs[(size_t) c.row];
        EXPECT_EQ (c.button->getTitle(), tvParamIDs[(size_t) c.row]);
        EXPECT_EQ (c.button->getDescription(), tvAccessibilityDescriptions[(size_t) c.row]) << label;

        for (const auto on : { true, false, true })
        {
            c.set (c.row, on ? 1.0f : 0.0f);
            pump (30);
            EXPECT_EQ (c.button->getShownLines(), on ? c.on : c.off) << label << (on ? " on" : " off");
        }

        // A click flips the parameter through the attachment.
        c.button->triggerClick();
        pump (30);
        EXPECT_EQ (c.value (c.row), 0.0f) << label;
        EXPECT_EQ (c.button->getShownLines(), c.off) << label;
    }
}

TEST (TabToggles, FreezeSliderAndFreezeKnobMoveTogether)
{
    ProcessingRig rig;
    auto& knob = *rig.knobs().at (TvParam::freezeGateThreshold);
    auto& slider = dynamic_cast<VexalFreezeSlider&> (*rig.levels().getComps()[2]);

    knob.setValue (-30.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.value (TvParam::freezeGateThreshold), -30.0f);
    EXPECT_EQ (slider.getValue(), -30.0);

    slider.setValue (-12.4, juce::sendNotificationSync);
    EXPECT_EQ (rig.value (TvParam::freezeGateThreshold), -12.0f);
    EXPECT_EQ (knob.getValue(), -12.0);

    rig.set (TvParam::freezeGateThreshold, -50.0f);
    pump (30);
    EXPECT_EQ (knob.getValue(), -50.0);
    EXPECT_EQ (slider.getValue(), -50.0);
}

//==============================================================================
TEST (LoudnessReset, ReleasesTheHoldsAtOnceAndRestartsTheMeasurement)
{
    LoudnessRig rig { testing_support::makePreparedProcessor() };
    auto& engine = rig.processor->getTolvarineProcessor();
    const auto meters = childrenOf<VexalLoudnessMeter> (rig.tab);

    // A second of noise, then the meters' polls take up the loudness.
    auto audio = testing_support::makeNoise (2, 48000, 0.3f);
    testing_support::processInBlocks (*rig.processor, audio, { 512 });

    for (auto* meter : meters)
    {
        // Polled by hand from here on: running, the polls would raise the holds again at once.
        meter->stopTimer (MeterTimers::pollTimer);
        meter->stopTimer (MeterTimers::holdTimer);
        meter->timerCallback (MeterTimers::pollTimer);
        ASSERT_GT (meter->calculatePeakHold (-100.0f), -40.0f) << "no loudness held";
    }

    const auto requestsBefore = engine.getLoudnessResetRequests();
    rig.buttons()[2]->triggerClick();
    pump (50);

    for (auto* meter : meters)
        EXPECT_EQ (meter->calculatePeakHold (-100.0f), -41.0f) << "the hold stays up";

    EXPECT_EQ (engine.getLoudnessResetRequests(), requestsBefore + 1) << "the engine was not asked to reset";

    // The toggles are left alone.
    EXPECT_EQ (rig.value (TvParam::aesLoudnessMode), 0.0f);
    EXPECT_EQ (rig.value (TvParam::sixtySecondWindow), 0.0f);
}

//==============================================================================
// Before the processor is first prepared every reading is at its floor: the polls run and no
// meter of either tab draws a bar.
TEST (TabPictures, NoBarBeforePrepare)
{
    ProcessingRig processing;
    LoudnessRig loudness;

    // Level meter and freeze slider, six gain meters, four gate lamps and two readings; on the
    // Loudness tab, three loudness meters and two gain meters in their place.
    ASSERT_EQ (pollEveryMeter (processing.tab), 1 + 1 + 6 + 4 + 2);
    ASSERT_EQ (pollEveryMeter (loudness.tab), 1 + 1 + 3 + 2 + 2);

    const auto blue = vexalColours::lightBlack.overlaidWith (vexalColours::blue);
    const auto processingImage = meter_test::snapshot (processing.tab);
    const auto loudnessImage = meter_test::snapshot (loudness.tab);
    meter_test::savePicture (processingImage, "processing-tab-unprepared");
    meter_test::savePicture (loudnessImage, "loudness-tab-unprepared");

    // Level meter bars (both tabs), band and final gain meters, loudness meters.
    const Box levelBars { 5 + 69 + 1, 30 + 7 + 22 + 1, 68, 313 };
    EXPECT_FALSE (containsColour (processingImage, levelBars, blue, 20));
    EXPECT_FALSE (containsColour (loudnessImage, levelBars, blue, 20));
    EXPECT_FALSE (containsColour (processingImage, { 229, 71, 733, 250 }, blue, 20));
    EXPECT_FALSE (containsColour (loudnessImage, { 222, 71, 740, 250 }, blue, 20));

    // The freeze slider's wedge, grey: the freeze gate is not engaged.
    EXPECT_TRUE (containsColour (processingImage, { 5 + 51, 30, 18, 360 },
                                 vexalColours::softblack.overlaidWith (vexalColours::grey), 3));
}

#include "EditorTestSupport.h"
#include "HostTool.h"
#include "MeterTestSupport.h"

#include <cmath>

using namespace editor_testing;

// A host may set the editor's size without asking its constraints first (the VST 3 wrapper then
// sets the editor's bounds to whatever the host gave). The content must stay whole, centred, on the
// background colour, and the editor must keep the host's size and reopen at the scale it stored.
namespace
{
// The knobs of the open page, in the layout's own pixels.
std::vector<juce::Rectangle<int>> knobsOfOpenPage (GUI& gui)
{
    std::vector<juce::Rectangle<int>> areas;

    for (auto* knob : allOfType<VexalRotarySlider> (*gui.getTabs()->getCurrentContentComponent()))
        if (knob->isVisible())
            areas.push_back (gui.getLocalArea (knob, knob->getLocalBounds()));

    return areas;
}

int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;

    return count;
}

// What a picture of the editor must show when the content lies at `origin`, drawn at `scale`:
// the margins in the background colour, the version line at the bottom left, and every knob of the
// Processing page (given in the layout's pixels) whole, with its value and its thumb drawn.
void expectWholeContent (const juce::Image& image, float scale, juce::Point<int> origin,
                         const std::vector<juce::Point<int>>& margins, const std::vector<juce::Rectangle<int>>& knobs)
{
    const auto placed = [&] (juce::Rectangle<int> logical)
    {
        return logical.toFloat()
            .transformedBy (juce::AffineTransform::scale (scale).translated ((float) origin.x, (float) origin.y))
            .getSmallestIntegerContainer();
    };

    for (const auto& p : margins)
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), vexalColours::darkGrey))
            << "margin at " << p.toString() << ": " << describe (image.getPixelAt (p.x, p.y));

    // "Version 1.0.6 Intel", drawn in light grey from x 30 on the bottom 30 pixels of the layout.
    const auto line = placed ({ 30, 680, 150, 30 });
    EXPECT_TRUE (image.getBounds().contains (line)) << "version line at " << line.toString();
    EXPECT_GT (countNear (image, line.getIntersection (image.getBounds()), vexalColours::brightGrey, 40), 20)
        << "the version line is not drawn at " << line.toString();

    EXPECT_EQ ((int) knobs.size(), ProcessingTab::numKnobs);

    for (const auto& logical : knobs)
    {
        const auto knob = placed (logical);
        const auto shown = knob.getIntersection (image.getBounds());
        EXPECT_TRUE (image.getBounds().contains (knob)) << "knob at " << knob.toString();
        EXPECT_GT (countNear (image, shown, vexalColours::brightGrey, 40), 10) << "knob value at " << knob.toString();
        EXPECT_GT (countNear (image, shown, vexalColours::blue, 30), 5) << "knob thumb at " << knob.toString();
    }
}

class EditorHostSize : public EditorFixture
{
protected:
    void SetUp() override { open(); }

    // As the framework's wrapper shows it (visible, so that it finds what lies under a point).
    void open()
    {
        openEditor();
        editor->setVisible (true);
    }

    // What the framework's wrapper does with a size the host sets.
    void hostSetsSize (int width, int height) { editor->setBounds (0, 0, width, height); }

    juce::Rectangle<float> contentArea() { return editor->getLocalArea (&gui(), gui().getLocalBounds().toFloat()); }

    juce::Rectangle<int> contentBounds() { return editor->getLocalArea (&gui(), gui().getLocalBounds()); }

    float drawnScale() { return contentArea().getWidth() / (float) GUI::logicalWidth; }

    double storedRatio() { return (double) state().getProperty (IDs::sizeRatio); }

    juce::Image picture() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};

struct HostSizeCase
{
    const char* what;
    int width, height;
    float scale; // what the content is drawn at
    juce::Rectangle<int> content; // where it lands in the editor (the smallest whole-pixel cover)
    double stored; // sizeRatio afterwards
    int reopenedWidth, reopenedHeight;
};

// The whole content is drawn at the smaller of the width's and the height's scale (at most 1.25),
// centred. The scale kept is the width's where the editor opened at it lies within the host's size,
// otherwise the height's; a size that the stored scale opens at keeps the stored scale (the first
// case reopened: 1098 x 780 keeps 780 / 710).
const HostSizeCase hostSizes[] = {
    { "wide and low", 1250, 780, 780.0f / 710.0f, { 75, 0, 1099, 780 }, 780.0 / 710.0, 1098, 780 },
    { "tall", 1100, 1000, 1.1f, { 0, 109, 1100, 781 }, 1.1, 1100, 781 },
    { "narrow and tall", 750, 1000, 0.75f, { 0, 233, 750, 533 }, 0.75, 750, 532 },
    { "wide, lowest", 1250, 533, 533.0f / 710.0f, { 249, 0, 751, 533 }, 533.0 / 710.0, 750, 533 },
    { "the layout itself", 1000, 710, 1.0f, { 0, 0, 1000, 710 }, 1.0, 1000, 710 },
    { "a shape the corner gives", 800, 568, 0.8f, { 0, 0, 800, 568 }, 0.8, 800, 568 },
    { "below the smallest size", 600, 400, 400.0f / 710.0f, { 18, 0, 564, 400 }, 0.75, 750, 532 },
    { "below it, narrow", 300, 600, 0.3f, { 0, 193, 300, 213 }, 0.75, 750, 532 },
    { "beyond the largest scale", 2000, 1500, 1.25f, { 375, 306, 1250, 888 }, 1.25, 1250, 887 },
    // Sizes of the layout's shape rounded to whole pixels, up to a pixel short of the exact shape:
    // the width decides the scale kept, and the content is drawn the fraction smaller that fits.
    { "smallest, as the editor opens", 750, 532, 532.0f / 710.0f, { 0, 0, 750, 532 }, 0.75, 750, 532 },
    { "smallest, as a constraint check gives", 750, 533, 0.75f, { 0, 0, 750, 533 }, 0.75, 750, 532 },
    { "751 wide", 751, 533, 533.0f / 710.0f, { 0, 0, 751, 533 }, 0.751, 751, 533 },
    { "largest, as the editor opens", 1250, 887, 887.0f / 710.0f, { 0, 0, 1250, 887 }, 1.25, 1250, 887 },
    { "largest, as a constraint check gives", 1250, 888, 1.25f, { 0, 0, 1250, 888 }, 1.25, 1250, 887 },
    { "1.098 rounded up", 1098, 780, 1.098f, { 0, 0, 1098, 780 }, 1.098, 1098, 779 },
};
} // namespace

TEST_F (EditorHostSize, TheWholeContentIsDrawnCentredAndTheScaleIsStored)
{
    for (const auto& c : hostSizes)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " (" + c.what + ")");
        hostSetsSize (c.width, c.height);

        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height))
            << c.what << ": the host's size stands";
        EXPECT_EQ (gui().getBounds(), juce::Rectangle<int> (0, 0, 1000, 710)) << c.what << ": the layout never changes";
        EXPECT_NEAR (drawnScale(), c.scale, 1.0e-5) << c.what;
        EXPECT_EQ (contentBounds(), c.content) << c.what;
        EXPECT_TRUE (editor->getLocalBounds().contains (contentBounds()))
            << c.what << ": " << contentBounds().toString();

        // Centred, starting on a whole pixel: the margin before is half the margins, rounded down.
        const auto area = contentArea();
        EXPECT_EQ (area.getX(), std::floor (((float) c.width - area.getWidth()) / 2.0f)) << c.what;
        EXPECT_EQ (area.getY(), std::floor (((float) c.height - area.getHeight()) / 2.0f)) << c.what;

        EXPECT_NEAR (storedRatio(), c.stored, 1.0e-6) << c.what;

        // The host closes and reopens the editor: it opens at the stored scale, in its shape, and
        // keeps that scale.
        editor.reset();
        open();
        EXPECT_EQ (editor->getWidth(), c.reopenedWidth) << c.what << ", reopened";
        EXPECT_EQ (editor->getHeight(), c.reopenedHeight) << c.what << ", reopened";
        EXPECT_NEAR (storedRatio(), c.stored, 1.0e-6) << c.what << ", reopened";
        EXPECT_TRUE (editor->getLocalBounds().contains (contentBounds())) << c.what << ", reopened";

        // And once more: no pixel lost or gained on the way.
        editor.reset();
        open();
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, c.reopenedWidth, c.reopenedHeight))
            << c.what << ", reopened twice";
    }
}

TEST_F (EditorHostSize, TheEditorKeepsTheHostsSizeThroughRepeatedOddSizes)
{
    // Counts every change of the editor's bounds: one per size the host sets, none of the editor's.
    struct Counter : juce::ComponentListener
    {
        int changes = 0;
        void componentMovedOrResized (juce::Component&, bool, bool) override { ++changes; }
    } counter;

    editor->addComponentListener (&counter);

    const std::pair<int, int> sizes[] = { { 1250, 780 }, { 1251, 781 }, { 0, 0 },      { 1, 1 },    { 999, 3000 },
                                          { 3000, 1 },   { 751, 533 },  { 1250, 780 }, { 600, 400 } };
    int expectedChanges = 0;

    for (int round = 0; round < 3; ++round)
    {
        for (const auto& [width, height] : sizes)
        {
            hostSetsSize (width, height);
            hostSetsSize (width, height); // the same size again changes nothing
            ++expectedChanges;

            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, width, height));
            EXPECT_EQ (counter.changes, expectedChanges) << width << " x " << height;

            if (width > 0 && height > 0)
            {
                EXPECT_TRUE (editor->getLocalBounds().contains (contentBounds())) << width << " x " << height;
            }

            const auto stored = storedRatio();
            EXPECT_GE (stored, 0.75) << width << " x " << height;
            EXPECT_LE (stored, 1.25) << width << " x " << height;
        }
    }

    // The last size placed afresh gives what the repeated sizes left.
    const auto content = contentBounds();
    const auto stored = storedRatio();
    hostSetsSize (1000, 710);
    hostSetsSize (600, 400);
    EXPECT_EQ (contentBounds(), content);
    EXPECT_DOUBLE_EQ (storedRatio(), stored);

    editor->removeComponentListener (&counter);
}

TEST_F (EditorHostSize, TheCornerAndTheConstraintsKeepTheLayoutsShape)
{
    hostSetsSize (1250, 780);

    // The resize corner stays at the editor's bottom right, above the content.
    auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (editor->getComponentAt (1250 - 4, 780 - 4));
    ASSERT_NE (corner, nullptr) << "no resize corner at the bottom right";
    EXPECT_TRUE (corner->isVisible());
    EXPECT_EQ (corner->getBounds().getBottomRight(), juce::Point<int> (1250, 780));

    // Dragged (or asked through the constraints), the editor takes the layout's shape again.
    for (const auto& [width, expectedWidth] : { std::pair<int, int> { 900, 900 }, { 300, 750 }, { 3000, 1250 } })
    {
        editor->setBoundsConstrained ({ 0, 0, width, 780 });
        EXPECT_EQ (editor->getWidth(), expectedWidth) << width;
        EXPECT_NEAR (editor->getHeight(), (double) expectedWidth * 0.71, 1.0) << width;
        EXPECT_NEAR (storedRatio(), expectedWidth / 1000.0, 1.0e-3) << width;
        EXPECT_EQ (contentBounds().getX(), 0) << width << ": no margins at the layout's shape";
        EXPECT_TRUE (editor->getLocalBounds().contains (contentBounds())) << width;
    }
}

TEST_F (EditorHostSize, TheMouseReachesTheContentWhereItIsDrawn)
{
    struct MouseCase
    {
        int width, height;
        juce::Point<int> margin; // a point of the editor outside the content
    };

    const MouseCase cases[] = { { 1250, 780, { 30, 400 } }, { 1100, 1000, { 550, 50 } }, { 600, 400, { 8, 200 } } };

    for (const auto& c : cases)
    {
        hostSetsSize (c.width, c.height);

        for (int tab = 0; tab < GUI::numTabs; ++tab)
        {
            auto* button = tabs().getTabbedButtonBar().getTabButton (tab);
            const auto centre = editor->getLocalPoint (button, button->getLocalBounds().getCentre());
            auto* found = editor->getComponentAt (centre);

            EXPECT_TRUE (found == button || button->isParentOf (found))
                << c.width << " x " << c.height << ", tab " << tab << " at " << centre.toString();
        }

        EXPECT_EQ (editor->getComponentAt (c.margin), editor.get()) << c.width << " x " << c.height;
    }
}

TEST_F (EditorHostSize, PicturesShowTheVersionLineTheKnobsAndTheMargins)
{
    struct PictureCase
    {
        int width, height;
        float scale;
        juce::Point<int> origin;
        std::vector<juce::Point<int>> margins;
    };

    const PictureCase cases[] = {
        { 1250, 780, 780.0f / 710.0f, { 75, 0 }, { { 10, 10 }, { 37, 390 }, { 1212, 390 }, { 1240, 700 } } },
        { 1100, 1000, 1.1f, { 0, 109 }, { { 10, 10 }, { 550, 54 }, { 550, 950 }, { 1050, 990 } } },
        { 1000, 710, 1.0f, { 0, 0 }, {} },
        { 600, 400, 400.0f / 710.0f, { 18, 0 }, { { 3, 200 }, { 596, 200 } } },
    };

    tabs().setCurrentTabIndex (0);
    const auto knobs = knobsOfOpenPage (gui());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        hostSetsSize (c.width, c.height);
        const auto image = picture();
        meter_test::savePicture (image, "editor-host-size-" + juce::String (c.width) + "x" + juce::String (c.height));

        for (const auto& p : c.margins)
            ASSERT_FALSE (contentArea().contains (p.toFloat())) << p.toString() << " is no margin";

        expectWholeContent (image, c.scale, c.origin, c.margins, knobs);
    }
}

//==============================================================================
// The real bundle's editor view in a window of the headless host, given its size with the view's
// onSize alone, as a host does that asks no constraint first (the framework's own hosting window
// always asks first, so it cannot show this).
namespace
{
class HostViewSize : public host_testing::HostToolTest
{
};
} // namespace

TEST_F (HostViewSize, TheBundlesViewDrawsItsWholeContentAtTheHostsSize)
{
    struct ViewCase
    {
        int width, height;
        float scale;
        juce::Point<int> origin;
        std::vector<juce::Point<int>> margins;
        double stored;
        int reopenedWidth, reopenedHeight;
    };

    const ViewCase cases[] = {
        { 1250, 780, 780.0f / 710.0f, { 75, 0 }, { { 10, 10 }, { 37, 390 }, { 1212, 390 } }, 780.0 / 710.0, 1098, 780 },
        { 1100, 1000, 1.1f, { 0, 109 }, { { 550, 54 }, { 550, 950 } }, 1.1, 1100, 781 },
        { 600, 400, 400.0f / 710.0f, { 18, 0 }, { { 3, 200 }, { 596, 200 } }, 0.75, 750, 532 },
        { 751, 533, 533.0f / 710.0f, { 0, 0 }, {}, 0.751, 751, 533 },
    };

    // The knobs' places in the layout, from an editor of this process's own.
    DirevezuzU2vAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* gui = dynamic_cast<GUI*> (editor->getChildComponent (0));
    ASSERT_NE (gui, nullptr);
    gui->getTabs()->setCurrentTabIndex (0);
    const auto knobs = knobsOfOpenPage (*gui);
    auto* loudnessButton = gui->getTabs()->getTabbedButtonBar().getTabButton (1);
    const auto loudnessTab = gui->getLocalArea (loudnessButton, loudnessButton->getLocalBounds()).getCentre();
    editor.reset();

    for (const auto& c : cases)
    {
        const auto size = juce::String (c.width) + " x " + juce::String (c.height);
        SCOPED_TRACE (size);
        const auto png =
            folder.getChildFile ("view-" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");
        // After the picture, a click where the "LOUDNESS" tab is drawn.
        const auto click = loudnessTab.toFloat() * c.scale + c.origin.toFloat();
        const auto result = run ({ "view-size", host_testing::builtBundle().getFullPathName(), png.getFullPathName(),
                                   juce::String (c.width), juce::String (c.height), juce::String ((int) click.x),
                                   juce::String ((int) click.y) });
        ASSERT_EQ (result.exitStatus, 0) << result.describe();

        const auto json = juce::JSON::parse (result.out);
        EXPECT_EQ ((int) json["view"]["width"], c.width) << "the host's size stands";
        EXPECT_EQ ((int) json["view"]["height"], c.height) << "the host's size stands";
        EXPECT_EQ ((int) json["resizeRequestsAfterOnSize"], 0) << "the view asked the host for another size";
        EXPECT_NEAR ((double) json["sizeRatio"], c.stored, 1.0e-6);
        EXPECT_EQ ((int) json["selectedTabAfterClick"], 1) << "the click missed the tab";
        EXPECT_EQ ((int) json["reopened"]["width"], c.reopenedWidth);
        EXPECT_EQ ((int) json["reopened"]["height"], c.reopenedHeight);

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        expectWholeContent (image, c.scale, c.origin, c.margins, knobs);
    }
}

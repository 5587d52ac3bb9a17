#include "EditorTestSupport.h"
#include "MeterTestSupport.h"

#include <cmath>

using namespace editor_testing;

// A host may set the editor's size without asking its constraints first (the VST 3 wrapper then
// sets the editor's bounds to whatever the host gave). The content must stay whole, centred, on the
// background colour, and the editor must keep the host's size and reopen at the scale it stored.
namespace
{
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

    // Every knob of the open page, in the editor's pixels.
    std::vector<juce::Rectangle<int>> knobAreas()
    {
        std::vector<juce::Rectangle<int>> areas;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
        {
            for (auto* child : component.getChildren())
            {
                if (dynamic_cast<VexalRotarySlider*> (child) != nullptr && child->isVisible())
                    areas.push_back (editor->getLocalArea (child, child->getLocalBounds()));

                visit (*child);
            }
        };

        visit (*tabs().getCurrentContentComponent());
        return areas;
    }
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
        std::vector<juce::Point<int>> margins;
    };

    const PictureCase cases[] = {
        { 1250, 780, { { 10, 10 }, { 37, 390 }, { 1240, 770 }, { 1212, 390 } } },
        { 1100, 1000, { { 10, 10 }, { 550, 54 }, { 550, 950 }, { 1090, 990 } } },
        { 1000, 710, {} },
        { 600, 400, { { 3, 200 }, { 596, 200 } } },
    };

    for (const auto& c : cases)
    {
        hostSetsSize (c.width, c.height);
        tabs().setCurrentTabIndex (0);
        const auto image = picture();
        const juce::String size = juce::String (c.width) + " x " + juce::String (c.height);
        meter_test::savePicture (image, "editor-host-size-" + juce::String (c.width) + "x" + juce::String (c.height));

        for (const auto& p : c.margins)
        {
            ASSERT_FALSE (contentArea().contains (p.toFloat())) << size << ": " << p.toString() << " is no margin";
            EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), vexalColours::darkGrey))
                << size << ", margin at " << p.toString() << ": " << describe (image.getPixelAt (p.x, p.y));
        }

        // The version line at the bottom left: its letters are drawn in light grey.
        const auto line = editor->getLocalArea (&gui(), juce::Rectangle<int> (30, 680, 150, 30))
                              .getIntersection (editor->getLocalBounds());
        EXPECT_EQ (line, editor->getLocalArea (&gui(), juce::Rectangle<int> (30, 680, 150, 30))) << size;
        int letters = 0;

        for (int y = line.getY(); y < line.getBottom(); ++y)
            for (int x = line.getX(); x < line.getRight(); ++x)
                if (near (image.getPixelAt (x, y), vexalColours::brightGrey, 40))
                    ++letters;

        EXPECT_GT (letters, 20) << size << ": the version line is not drawn";

        // The knob row: every knob wholly inside the editor, and drawn (not the page's plain colour).
        const auto knobs = knobAreas();
        EXPECT_EQ ((int) knobs.size(), ProcessingTab::numKnobs) << size;

        for (const auto& knob : knobs)
        {
            EXPECT_TRUE (editor->getLocalBounds().contains (knob)) << size << ", knob " << knob.toString();
            int drawn = 0;

            for (int y = knob.getY(); y < knob.getBottom(); ++y)
                for (int x = knob.getX(); x < knob.getRight(); ++x)
                    if (! near (image.getPixelAt (x, y), vexalColours::lightBlack, 6))
                        ++drawn;

            EXPECT_GT (drawn, knob.getWidth() * knob.getHeight() / 10) << size << ", knob " << knob.toString();
        }
    }
}

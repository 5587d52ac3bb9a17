// Every one-line text of the editor is drawn whole inside its strip at every editor size: the
// captions, titles, names, readings and button texts of the three tabs, the header's texts and the
// preset menu's items. The editor is drawn at 750, 1000 and 1250 pixels wide through a renderer
// that also notes where each glyph's outline lands and what the clip was when it was drawn, so a
// text that is cut, shortened with an ellipsis or wider than its strip shows in exact numbers, not
// only in anti-aliased pixels. Texts that fit are drawn as the framework draws them, pixel for pixel.

#include "EditorTestSupport.h"
#include "GUI/Components/PresetManagerComponent.h"
#include "GUI/LookAndFeel/VexalFont.h"
#include "GUI/LookAndFeel/VexalText.h"
#include "MeterTestSupport.h"
#include "PresetTestSupport.h"

#include <map>
#include <optional>
#include <vector>

using namespace editor_testing;

namespace
{
constexpr float editorScales[] = { 0.75f, 1.0f, 1.25f };

// A software renderer that keeps, for each glyph with an outline, where the outline lands on the
// image and the clip it was drawn under.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        int number;
        juce::Font font;
        juce::Rectangle<float> ink;
        juce::Rectangle<int> clip;
    };

    explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        const auto& font = getFont();
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);

        if (! outline.isEmpty())
        {
            const auto toImage = stack->transform.getTransformWith (
                juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                    .followedBy (transform));
            const auto clip = stack->clip != nullptr ? stack->clip->getClipBounds() : juce::Rectangle<int>();
            glyphs.push_back ({ glyphNumber, font, outline.getBoundsTransformed (toImage), clip });
        }

        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<Glyph> glyphs;
};

// What a drawing left: the picture and its glyphs.
struct Drawing
{
    juce::Image image;
    std::vector<GlyphRecorder::Glyph> glyphs;
};

Drawing draw (int width, int height, float scale, const std::function<void (juce::Graphics&)>& paint)
{
    Drawing drawing { juce::Image (juce::Image::ARGB, (int) std::ceil ((float) width * scale),
                                   (int) std::ceil ((float) height * scale), true),
                      {} };
    GlyphRecorder recorder (drawing.image);

    {
        juce::Graphics g (recorder);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
    }

    drawing.glyphs = recorder.glyphs;
    return drawing;
}

// A text and the strip it must lie in, in logical pixels of the drawing.
struct Caption
{
    juce::String text;
    juce::Rectangle<int> strip;
};

std::ostream& operator<< (std::ostream& os, const Caption& c)
{
    return os << "\"" << c.text << "\" in " << c.strip.toString();
}

// The glyph numbers of a text's visible characters in a font (spaces draw nothing).
std::vector<int> visibleGlyphs (const juce::Font& font, const juce::String& text)
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    font.getGlyphPositions (text, numbers, offsets);

    std::vector<int> visible;
    auto c = text.getCharPointer();

    for (int i = 0; i < numbers.size() && ! c.isEmpty(); ++i)
        if (! juce::CharacterFunctions::isWhitespace (c.getAndAdvance()))
            visible.push_back (numbers[i]);

    return visible;
}

juce::Rectangle<float> inkOf (const std::vector<GlyphRecorder::Glyph>& run)
{
    auto ink = run.front().ink;

    for (const auto& glyph : run)
        ink = ink.getUnion (glyph.ink);

    return ink;
}

// The glyphs that drew the text whole, in order, with their middle inside the strip (widened a
// little up and down, where texts may overhang a thin strip); none when the text was not drawn
// whole (cut short, an ellipsis, a letter missing).
std::optional<std::vector<GlyphRecorder::Glyph>> findText (const Drawing& drawing, const Caption& caption, float scale)
{
    const auto strip = caption.strip.toFloat().expanded (0.0f, 12.0f) * scale;
    const auto& glyphs = drawing.glyphs;

    for (size_t start = 0; start < glyphs.size(); ++start)
    {
        const auto expected = visibleGlyphs (glyphs[start].font, caption.text);

        if (expected.empty() || start + expected.size() > glyphs.size())
            continue;

        std::vector<GlyphRecorder::Glyph> run (glyphs.begin() + (long) start,
                                               glyphs.begin() + (long) (start + expected.size()));
        auto matches = true;

        for (size_t i = 0; i < run.size() && matches; ++i)
            matches =
                run[i].number == expected[i] && run[i].font.getTypefacePtr() == glyphs[start].font.getTypefacePtr();

        if (matches && strip.contains (inkOf (run).getCentre()))
            return run;
    }

    return std::nullopt;
}

// Outline bounds and clips are exact up to float rounding.
constexpr float slack = 0.05f;

// The text is drawn whole in its strip: all its letters, in order, within the strip's columns and
// the clip; unsqueezed when it fits, and squeezed no more than it needs when it does not.
void expectWhole (const Drawing& drawing, const Caption& caption, float scale)
{
    const auto found = findText (drawing, caption, scale);
    ASSERT_TRUE (found.has_value()) << caption << " at scale " << scale << " is not drawn whole";

    const auto ink = inkOf (*found);
    const auto left = (float) caption.strip.getX() * scale, right = (float) caption.strip.getRight() * scale;

    EXPECT_GE (ink.getX(), left - slack) << caption << " at scale " << scale << ": ink from " << ink.getX();
    EXPECT_LE (ink.getRight(), right + slack) << caption << " at scale " << scale << ": ink to " << ink.getRight();

    for (const auto& glyph : *found)
        EXPECT_TRUE (glyph.clip.toFloat().expanded (slack).contains (glyph.ink))
            << caption << " at scale " << scale << ": a letter is cut by the clip " << glyph.clip.toString();

    const auto& font = found->front().font;
    const auto natural = font.withHorizontalScale (1.0f).getStringWidthFloat (caption.text.trim());

    if (natural <= (float) caption.strip.getWidth())
    {
        for (const auto& glyph : *found)
            EXPECT_EQ (glyph.font.getHorizontalScale(), 1.0f) << caption << " fits, yet is squeezed";
    }
    else
    {
        EXPECT_LT (font.getHorizontalScale(), 1.0f) << caption;
        EXPECT_GT (ink.getWidth(), ((float) caption.strip.getWidth() - 3.0f) * scale)
            << caption << " is squeezed more than it needs";
    }
}

// No glyph anywhere in the drawing is cut by the clip it was drawn under.
void expectNothingCut (const Drawing& drawing, const juce::String& what, float scale)
{
    for (const auto& glyph : drawing.glyphs)
        EXPECT_TRUE (glyph.clip.toFloat().expanded (slack).contains (glyph.ink))
            << what << " at scale " << scale << ": a glyph at " << glyph.ink.toString() << " is cut by the clip "
            << glyph.clip.toString();
}

// Strips in the pages' coordinates (the page is laid out at 990 x 583).
const Caption processingCaptions[] = {
    // panel titles: a 10 px strip 10 px inside each panel's top
    { "LEVELS", { 15, 15, 187, 10 } },
    { "DYNAMICS METERING", { 232, 15, 465, 10 } },
    { "FINAL", { 727, 15, 248, 10 } },
    { "PERSONALIZE", { 15, 453, 960, 10 } },
    // the level meter's channel names and the source toggle's box
    { "L", { 74, 37, 35, 15 } },
    { "R", { 109, 37, 35, 15 } },
    { "Input", { 61, 395, 95, 25 } },
    // band, limiter and leveller meter names
    { "LOW", { 229, 49, 107, 15 } },
    { "MID", { 350, 49, 107, 15 } },
    { "PRES", { 471, 49, 107, 15 } },
    { "HIGH", { 592, 49, 107, 15 } },
    { "LIM", { 740, 49, 107, 15 } },
    { "LU G/R", { 855, 49, 107, 15 } },
    { "GATE OVERRIDE", { 272, 370, 384, 15 } },
    // knob captions: the top half of each caption's bounds
    { "DRIVE", { 152, 550, 116, 14 } },
    { "FREEZE", { 268, 550, 116, 14 } },
    { "DENSITY", { 384, 550, 116, 14 } },
    { "DETAIL", { 500, 550, 116, 14 } },
    { "LOWS", { 616, 550, 116, 14 } },
    { "HIGHS", { 732, 550, 116, 14 } },
    // the toggles' boxes, one row per caption line
    { "Tolvarine", { 876, 461, 95, 40 } },
    { "Bass", { 876, 461, 95, 40 } },
    { "Gate", { 876, 519, 95, 40 } },
    { "Freeze", { 876, 519, 95, 40 } },
};

const Caption loudnessCaptions[] = {
    { "LEVELS", { 15, 15, 187, 10 } },
    { "ITU-1770 LOUDNESS METERING", { 232, 15, 465, 10 } },
    { "FINAL", { 727, 15, 248, 10 } },
    { "LOUDNESS LEVELER", { 15, 453, 960, 10 } },
    { "L", { 74, 37, 35, 15 } },
    { "R", { 109, 37, 35, 15 } },
    { "Output", { 61, 395, 95, 25 } },
    { "Momentary", { 222, 49, 161, 15 } },
    { "Short Term", { 383, 49, 161, 15 } },
    { "Integrated", { 544, 49, 161, 15 } },
    { "Reset", { 416, 396, 95, 25 } },
    { "LIM", { 740, 49, 107, 15 } },
    { "LU G/R", { 855, 49, 107, 15 } },
    { "LUFS TARGET", { 149, 550, 117, 14 } },
    { "SENSITIVITY", { 290, 550, 117, 14 } },
    { "TRUE PEAK dBFS", { 713, 550, 117, 14 } },
    { "MASTER OUT", { 854, 550, 117, 14 } },
    { "Active", { 442, 503, 95, 40 } },
    { "Tight", { 583, 503, 95, 40 } },
};

const Caption codecCaptions[] = {
    { "CODEC MIRANTE", { 15, 15, 960, 50 } },
    { "Off", { 153, 145, 684, 55 } },
    { "AAC 128 KBPS or higher", { 153, 200, 684, 55 } },
    { "HEAAC / XEAAC(32 to 96KBPS) / HD Radio", { 153, 255, 684, 55 } },
    { "MP3 128 KBPS", { 153, 310, 684, 55 } },
    { "Mono Bass", { 153, 392, 684, 55 } },
};

// In the main component's coordinates: the title menu, the bypass button's box, the preset name's
// text area (the label less its border) and the version line's corner.
const Caption headerCaptions[] = {
    { "Tolvarine", { 17, 5, 185, 38 } },
    { "R2v", { 17, 5, 185, 38 } },
    { "Engaged", { 888, 7, 95, 38 } },
    { "TalkShow_Natural_-16LUFS", { 527, 9, 179, 34 } },
    { "Version 1.0.6 Intel", { 30, 680, 470, 30 } },
};

const juce::String longPresetName = "Evening news with two presenters, a studio guest and the weather";

class CaptionFit : public EditorFixture
{
protected:
    void SetUp() override
    {
        openEditor();
        dynamic_cast<PresetManagerComponent&> (presetBar()).currentPresetChanged ("TalkShow_Natural_-16LUFS");
    }

    Drawing drawEditor (float scale)
    {
        return draw (gui().getWidth(), gui().getHeight(), scale,
                     [this] (juce::Graphics& g) { gui().paintEntireComponent (g, true); });
    }

    juce::Component& page() { return *tabs().getCurrentContentComponent(); }

    // A caption of the open page, moved into the main component's coordinates.
    Caption onPage (const Caption& caption) { return { caption.text, gui().getLocalArea (&page(), caption.strip) }; }

    Caption inEditor (juce::Component& owner, const juce::String& text, juce::Rectangle<int> strip)
    {
        return { text, gui().getLocalArea (&owner, strip) };
    }

    // The texts that change with the programme and the settings, where the open page has them:
    // knob values, meter readings, loudness readings, tab captions.
    std::vector<Caption> readingsOfThePage()
    {
        std::vector<Caption> captions;

        for (auto* knob : allOfType<VexalRotarySlider> (page()))
            captions.push_back (inEditor (*knob, knob->getTextFromValue (knob->getValue()), knob->getLocalBounds()));

        for (auto* meter : allOfType<VexalGRMeter> (page()))
            captions.push_back (inEditor (*meter, meter->getReadingText(),
                                          meter->getLocalBounds().removeFromBottom (VexalGRMeter::readingHeight)));

        for (auto* reading : allOfType<VexalLoudnessButton> (page()))
            captions.push_back (inEditor (*reading, reading->getText(), reading->getLocalBounds().reduced (0, 5)));

        for (auto* reading : allOfType<VexalLUFSReading> (page()))
            captions.push_back (inEditor (*reading, reading->getText(), reading->getLocalBounds().reduced (10, 0)));

        auto& bar = tabs().getTabbedButtonBar();

        for (int i = 0; i < bar.getNumTabs(); ++i)
        {
            auto* button = bar.getTabButton (i);
            captions.push_back (inEditor (*button, button->getButtonText(), button->getTextArea()));
        }

        return captions;
    }
};

// One item of a popup menu drawn by a look and feel, at a scale.
Drawing drawMenuItem (juce::LookAndFeel& lookAndFeel, int width, const juce::String& text, bool hasSubMenu, float scale)
{
    return draw (width, 25, scale,
                 [&] (juce::Graphics& g)
                 {
                     lookAndFeel.drawPopupMenuBackground (g, width, 25);
                     lookAndFeel.drawPopupMenuItem (g, { 0, 0, width, 25 }, false, true, false, false, hasSubMenu, text,
                                                    {}, nullptr, nullptr);
                 });
}

// How many pixels two pictures of one size differ in.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    auto count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}

// The columns of an image area that hold ink over the background.
std::vector<bool> inkedColumns (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    std::vector<bool> columns ((size_t) area.getWidth(), false);

    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (! near (image.getPixelAt (x, y), background, 40))
                columns[(size_t) (x - area.getX())] = true;

    return columns;
}
} // namespace

//==============================================================================
TEST_F (CaptionFit, EveryTextOfTheThreeTabsIsWholeInItsStripAtEverySize)
{
    const std::pair<int, const std::vector<Caption>> tables[] = {
        { 0, { std::begin (processingCaptions), std::end (processingCaptions) } },
        { 1, { std::begin (loudnessCaptions), std::end (loudnessCaptions) } },
        { 2, { std::begin (codecCaptions), std::end (codecCaptions) } },
    };

    for (const auto& [tab, table] : tables)
    {
        tabs().setCurrentTabIndex (tab);

        std::vector<Caption> captions;

        for (const auto& caption : table)
            captions.push_back (onPage (caption));

        for (const auto& reading : readingsOfThePage())
            captions.push_back (reading);

        for (const auto scale : editorScales)
        {
            const auto drawing = drawEditor (scale);
            meter_test::savePicture (drawing.image,
                                     "captions tab " + juce::String (tab + 1) + " x" + juce::String (scale));

            for (const auto& caption : captions)
                expectWhole (drawing, caption, scale);

            // Whatever else the page writes (scale labels, the tab captions) is not cut either.
            expectNothingCut (drawing, "tab " + juce::String (tab + 1), scale);
        }
    }
}

TEST_F (CaptionFit, HeaderTextsAreWholeAndALongPresetNameIsSqueezedIntoTheBar)
{
    for (const auto scale : editorScales)
    {
        const auto drawing = drawEditor (scale);

        for (const auto& caption : headerCaptions)
            expectWhole (drawing, caption, scale);

        expectNothingCut (drawing, "header", scale);
    }

    dynamic_cast<PresetManagerComponent&> (presetBar()).currentPresetChanged (longPresetName);
    const Caption longName { longPresetName, headerCaptions[3].strip };

    for (const auto scale : editorScales)
        expectWhole (drawEditor (scale), longName, scale);

    // The bypass button's other caption.
    bypassButton().setToggleState (true, juce::dontSendNotification);

    for (const auto scale : editorScales)
        expectWhole (drawEditor (scale), { "Bypassed", headerCaptions[2].strip }, scale);
}

TEST (CaptionFitMenus, EveryMenuItemIsWholeInItsRowAtEverySize)
{
    // Rows are 245 px wide in the preset menu, 150 in the title menu; the text keeps 1 px of the
    // row, 5 px of margin, the 8 px left free for a tick and 3 px before the right end.
    PresetManagerLookAndFeel presetMenu;
    VexalLookAndFeel titleMenu;

    juce::StringArray presetItems {
        "Default Presets",     "User Presets",    "Save preset", "Load preset", "Reload current preset from disk",
        "Open presets folder", "No user presets", longPresetName
    };
    presetItems.addArray (factoryOrder);

    for (const auto scale : editorScales)
    {
        for (const auto& item : presetItems)
        {
            const auto hasSubMenu = item.endsWith ("Presets");
            const auto drawing =
                drawMenuItem (presetMenu, PresetManagerLookAndFeel::itemWidth, item, hasSubMenu, scale);
            expectWhole (drawing, { item, { 14, 0, 222, 25 } }, scale);
            expectNothingCut (drawing, item, scale);

            if (item == longPresetName)
                meter_test::savePicture (drawing.image, "captions menu item x" + juce::String (scale));
        }

        const auto about = drawMenuItem (titleMenu, 150, "About", false, scale);
        expectWhole (about, { "About", { 14, 0, 127, 25 } }, scale);
    }
}

//==============================================================================
// "TRUE PEAK dBFS" is wider than its 117 px slot in Roboto: on the page its ink reaches both ends
// of the slot and stops there, and drawn without any clip it still stays inside.
TEST_F (CaptionFit, TruePeakCaptionShowsItsFirstAndLastLettersInsideItsSlot)
{
    tabs().setCurrentTabIndex (1);
    auto* caption = allOfType<VexalLabel> (page()).at (2);
    ASSERT_EQ (caption->getLines()[0], "TRUE PEAK dBFS");
    ASSERT_EQ (caption->getBounds(), juce::Rectangle<int> (713, 550, 117, 28));

    for (const auto scale : editorScales)
    {
        const auto picture = page().createComponentSnapshot (page().getLocalBounds(), true, scale);
        const auto slotLeft = (int) std::floor (713.0f * scale), slotRight = (int) std::ceil (830.0f * scale);
        const auto rows = juce::Range<int> ((int) (550.0f * scale), (int) std::ceil (564.0f * scale));
        const auto probe =
            juce::Rectangle<int> (slotLeft - 8, rows.getStart(), slotRight - slotLeft + 16, rows.getLength());
        const auto columns = inkedColumns (picture, probe, vexalColours::softblack);

        const auto inkAt = [&] (int from, int to)
        {
            for (auto x = from; x < to; ++x)
                if (columns[(size_t) (x - probe.getX())])
                    return true;
            return false;
        };

        EXPECT_FALSE (inkAt (probe.getX(), slotLeft)) << "ink left of the slot at scale " << scale;
        EXPECT_FALSE (inkAt (slotRight, probe.getRight())) << "ink right of the slot at scale " << scale;
        EXPECT_TRUE (inkAt (slotLeft, slotLeft + 4)) << "the T is missing at scale " << scale;
        EXPECT_TRUE (inkAt (slotRight - 4, slotRight)) << "the S is missing at scale " << scale;

        // Without the clip the component's bounds give it, the caption's ink is still in its slot:
        // nothing was hidden by the clip.
        constexpr int margin = 20;
        const auto unclipped = draw (117 + 2 * margin, 28, scale,
                                     [&] (juce::Graphics& g)
                                     {
                                         g.setOrigin (margin, 0);
                                         caption->paint (g);
                                     });
        const auto band = juce::Rectangle<int> (0, 0, unclipped.image.getWidth(), (int) std::ceil (14.0f * scale));
        const auto inked = inkedColumns (unclipped.image, band, juce::Colours::transparentBlack);
        const auto first = std::find (inked.begin(), inked.end(), true) - inked.begin();
        const auto last = inked.rend() - std::find (inked.rbegin(), inked.rend(), true) - 1;

        EXPECT_GE (first, (long) std::floor ((float) margin * scale)) << "at scale " << scale;
        EXPECT_LT (last, (long) std::ceil ((float) (margin + 117) * scale)) << "at scale " << scale;
    }
}

//==============================================================================
// A text that fits is drawn as the framework draws it, pixel for pixel, at every size: in a strip
// as Graphics::drawFittedText places one line, on a baseline as Graphics::drawSingleLineText.
TEST (CaptionFitUnchanged, TextsThatFitAreDrawnAsTheFrameworkDrawsThem)
{
    struct Case
    {
        juce::String text;
        float pointHeight;
        juce::Rectangle<int> strip;
        juce::Justification justification;
    };

    const Case cases[] = {
        { "DRIVE", 15.0f, { 3, 4, 116, 14 }, juce::Justification::centred },
        { "MASTER OUT", 15.0f, { 0, 0, 117, 14 }, juce::Justification::centred },
        { "Gate to", 15.0f, { 11, 20, 95, 15 }, juce::Justification::centred },
        { "Heavy_-16LUFS", 15.0f, { 5, 1, 179, 34 }, juce::Justification::centredLeft },
        { "  0", 11.0f, { 80, 3, 14, 12 }, juce::Justification::centredRight },
        { "R2v ", 18.0f, { 2, 30, 40, 30 }, juce::Justification::centredTop },
        { "ITU-1770 LOUDNESS METERING", 18.0f, { 10, 10, 465, 10 }, juce::Justification::centred },
    };

    const auto picture = [] (const Case& c, float scale, bool framework)
    {
        return draw (500, 60, scale,
                     [&] (juce::Graphics& g)
                     {
                         g.setColour (juce::Colours::white);
                         g.setFont (getRoboto().withPointHeight (c.pointHeight));

                         if (framework)
                             g.drawFittedText (c.text, c.strip, c.justification, 1, 1.0f);
                         else
                             drawFittedLine (g, c.text, c.strip, c.justification);
                     })
            .image;
    };

    const auto onBaseline = [] (const Case& c, float scale, bool framework)
    {
        return draw (500, 60, scale,
                     [&] (juce::Graphics& g)
                     {
                         g.setColour (juce::Colours::white);
                         g.setFont (getRoboto().withPointHeight (c.pointHeight));
                         const auto x = c.strip.getCentreX(), baseline = c.strip.getBottom();

                         if (framework)
                             g.drawSingleLineText (c.text, x, baseline, juce::Justification::horizontallyCentred);
                         else
                             drawLineOnBaseline (g, c.text, x, baseline, juce::Justification::horizontallyCentred,
                                                 (float) c.strip.getWidth());
                     })
            .image;
    };

    for (const auto& c : cases)
    {
        for (const auto scale : editorScales)
        {
            EXPECT_EQ (differingPixels (picture (c, scale, true), picture (c, scale, false)), 0)
                << "\"" << c.text << "\" in a strip at scale " << scale;
            EXPECT_EQ (differingPixels (onBaseline (c, scale, true), onBaseline (c, scale, false)), 0)
                << "\"" << c.text << "\" on a baseline at scale " << scale;
        }
    }
}

// A knob caption that fits looks as it always has: the framework's single line, centred on the
// caption's middle column, its font's height centred in the top half on a whole-pixel baseline.
TEST (CaptionFitUnchanged, AKnobCaptionThatFitsIsDrawnAsBefore)
{
    struct Case
    {
        juce::String text;
        int width;
    };

    for (const auto& c : { Case { "DRIVE", 116 }, Case { "MASTER OUT", 117 } })
    {
        const auto& text = c.text;
        const auto width = c.width;
        VexalLabel caption (text);
        initLabel (&caption);
        caption.setBounds (0, 0, width, 28);

        for (const auto scale : editorScales)
        {
            const auto drawn = draw (width, 28, scale, [&] (juce::Graphics& g) { caption.paint (g); }).image;
            const auto before = draw (width, 28, scale,
                                      [&] (juce::Graphics& g)
                                      {
                                          const auto font = getRoboto().withPointHeight (15.0f);
                                          const auto baseline = (14.0f - (font.getAscent() + font.getDescent())) / 2.0f
                                                                + font.getAscent();
                                          g.setColour (vexalColours::brightGrey);
                                          g.setFont (font);
                                          g.drawSingleLineText (text, width / 2, juce::roundToInt (baseline),
                                                                juce::Justification::horizontallyCentred);
                                      })
                                    .image;

            EXPECT_EQ (differingPixels (drawn, before), 0) << text << " at scale " << scale;
        }
    }
}

// The preset bar's name, which fits, looks as the framework's own label draws it.
TEST (CaptionFitUnchanged, APresetNameThatFitsLooksAsTheFrameworksLabelDrawsIt)
{
    juce::LookAndFeel_V4 framework;
    VexalLookAndFeel ours;

    for (const auto& name : { juce::String ("Heavy_-16LUFS"), juce::String ("TalkShow_Natural_-16LUFS") })
    {
        juce::Label label;
        label.setBounds (0, 0, 189, 36);
        label.setText (name, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setFont (getRoboto().withPointHeight (15.0f));
        label.setColour (juce::Label::textColourId, vexalColours::brightGrey);

        label.setLookAndFeel (&framework);
        const auto expected = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
        label.setLookAndFeel (&ours);
        const auto drawn = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
        label.setLookAndFeel (nullptr);

        EXPECT_EQ (differingPixels (drawn, expected), 0) << name;
    }
}

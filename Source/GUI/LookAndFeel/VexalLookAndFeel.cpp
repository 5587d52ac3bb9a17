/*
 * Paints the editor's widgets in its own style: text buttons, tick boxes, alert windows, popup
 * menus, labels, linear and rotary sliders, and tab buttons. Text is set in the embedded Roboto
 * font and coloured from the palette. Each override reads the state of the component it is given,
 * such as toggle, focus, enabled, connected edges or tab orientation, and paints from that.
 * drawAlertBox recognises the About window by its type and hands its title to drawAboutTitle
 * instead of drawing the window's text. Combo boxes are left for their owners to paint.
 */
#include "VexalLookAndFeel.h"

#include "../VexalButtons.h"
#include "VexalColours.h"
#include "VexalFont.h"
#include "VexalText.h"

#include <cmath>

namespace
{
// The corner radius of every text button body, in pixels; alert windows use the larger radius
// below.
constexpr float buttonCornerRadius = 2.0f;
constexpr float alertCornerRadius = 4.0f;
// The size of every popup menu row; the preset menu's look and feel overrides only the width, to
// fit the preset names.
constexpr int popupItemWidth = 150;
constexpr int popupItemHeight = 25;
// The point height of menu item text; shortcut text is drawn at three quarters of it.
constexpr float menuFontHeight = 15.0f;

// The About box's title: product name in white, edition in blue, maker in white and a point
// smaller, as one centred line.
void drawAboutTitle (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::Rectangle<int> textArea)
{
    // Each run is measured in the title font. The sum of the three widths sizes a strip centred in
    // the text area, so the line as a whole is centred even though its runs are placed left to
    // right.
    const auto font = lookAndFeel.getAlertWindowTitleFont();
    const juce::String product ("Tolvarine"), edition ("R2v "), maker (" by Vexal Audio");
    const auto w1 = getTextWidth (font, product);
    const auto w2 = getTextWidth (font, edition);
    const auto w3 = getTextWidth (font, maker);

    auto area = textArea.withSizeKeepingCentre (w1 + w2 + w3, textArea.getHeight());

    // Each call takes its width off the left of the shared strip, so the runs must be drawn in
    // product, edition, maker order.
    const auto drawRun =
        [&g, &area] (const juce::String& text, const juce::Font& runFont, juce::Colour colour, int width)
    {
        g.setColour (colour);
        g.setFont (runFont);
        drawFittedLine (g, text, area.removeFromLeft (width), juce::Justification::centredTop);
    };

    drawRun (product, font, juce::Colours::white, w1);
    drawRun (edition, font, vexalColours::blue, w2);
    drawRun (maker, getRoboto().withPointHeight (17.0f), juce::Colours::white, w3);
}

// Builds the icon as one path: a rounded triangle with "!" for a warning, a circle with "i" for an
// info alert, and a circle with "?" for any other type.
void drawAlertIcon (juce::Graphics& g, juce::AlertWindow& alert, juce::Rectangle<int> iconRect)
{
    juce::Path icon;
    char character;
    juce::uint32 colour;

    if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
    {
        character = '!';
        icon.addTriangle ((float) iconRect.getX() + (float) iconRect.getWidth() * 0.5f, (float) iconRect.getY(),
                          (float) iconRect.getRight(), (float) iconRect.getBottom(), (float) iconRect.getX(),
                          (float) iconRect.getBottom());
        // The corners are rounded before the glyph is added, so only the triangle's outline is
        // rounded and the character keeps its shape.
        icon = icon.createPathWithRoundedCorners (5.0f);
        colour = 0x66ff2a00;
    }
    else
    {
        // Every icon that is not a warning shares this colour at 40% alpha.
        colour = juce::Colour (0xff00b0b9).withAlpha (0.4f).getARGB();
        character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        icon.addEllipse (iconRect.toFloat());
    }

    DBG ("alert icon: " << juce::String::charToString ((juce::juce_wchar) (juce::uint8) character));

    // The character is fitted at 90% of the icon's height and centred in the same rectangle as the
    // shape. Its outline is then appended to the shape's path.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText ({ (float) iconRect.getHeight() * 0.9f, juce::Font::bold },
                          juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                          (float) iconRect.getX(), (float) iconRect.getY(), (float) iconRect.getWidth(),
                          (float) iconRect.getHeight(), juce::Justification::centred, false);
    glyphs.createPath (icon);

    // The character is cut out of the shape.
    icon.setUsingNonZeroWinding (false);
    g.setColour (juce::Colour (colour));
    g.fillPath (icon);
}
} // namespace

VexalLookAndFeel::~VexalLookAndFeel() = default;

//==============================================================================
void VexalLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);

    // Every text button body is lightBlack, whatever colour the button asks for.
    auto baseColour = vexalColours::lightBlack.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                          .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Hovered buttons shift their colour slightly (0.05) and pressed buttons more (0.2). The shift
    // is applied after the focus saturation and the disabled alpha.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (baseColour);

    const auto flatOnLeft = button.isConnectedOnLeft();
    const auto flatOnRight = button.isConnectedOnRight();
    const auto flatOnTop = button.isConnectedOnTop();
    const auto flatOnBottom = button.isConnectedOnBottom();

    // A button joined to no neighbour is a plain rounded rectangle.
    if (! (flatOnLeft || flatOnRight || flatOnTop || flatOnBottom))
    {
        g.fillRoundedRectangle (bounds, buttonCornerRadius);
        return;
    }

    // Otherwise a corner stays rounded only if neither edge it touches is connected. For example,
    // a button connected on its left keeps only its top-right and bottom-right corners rounded.
    juce::Path path;
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), buttonCornerRadius,
                              buttonCornerRadius, ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                              ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));
    g.fillPath (path);
}

// The on or off text colour is chosen by toggle state and halved in alpha when the button is
// disabled. The text is then fitted into at most two lines between the indents.
void VexalLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (
        button
            .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The vertical inset is 30% of the height, capped at 4 pixels.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto halfSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // Each side's indent is capped at 60% of the font height, and a connected side gets a quarter
    // of half the shorter button side instead of a half. For a 24 x 80 button with a font 15
    // pixels high, fontHeight is 9 and halfSize is 12. A free side then gets min(9, 2 + 6) = 8 and
    // a connected side min(9, 2 + 3) = 5.
    const auto leftIndent = juce::jmin (fontHeight, 2 + halfSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + halfSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    // Nothing is drawn when the indents leave no width for the text.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

void VexalLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                    bool ticked, bool, bool, bool)
{
    // A ring with a dot in it: the toggle's own disabled-tick colour, blue when ticked.
    const juce::Rectangle<float> outer (x, y, w, h);
    // The dot is inset by a fifth of the width on each side, so it spans 60% of the box; the
    // ring's stroke is 5% of the width.
    const auto inner = outer.reduced (0.2f * w);

    const auto drawTick = [&] (juce::Colour colour)
    {
        g.setColour (colour);
        g.drawEllipse (outer, 0.05f * w);
        g.fillEllipse (inner);
    };

    drawTick (component.findColour (juce::ToggleButton::tickDisabledColourId));

    // A ticked box gets the same ring and dot again in blue, painted over the first pair.
    if (ticked)
        drawTick (vexalColours::blue);
}

//==============================================================================
void VexalLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& textLayout)
{
    // The outline is drawn over the full bounds, and everything after it is clipped one pixel
    // inside. The background fill, the icon and the text therefore leave the outline visible.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), alertCornerRadius, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);

    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), alertCornerRadius);

    auto iconSpaceUsed = 0;

    // The icon is at most 130 pixels, or the window's height plus 20 if that is smaller. Windows
    // with extra components or more than two buttons cap it further at the text area's height plus
    // 50.
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        constexpr int iconWidth = 80;
        auto iconSize = juce::jmin (iconWidth + 50, bounds.getHeight() + 20);

        if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
            iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

        // The icon box starts a tenth of its size above and left of the window's corner, so part
        // of it is clipped away; a 130-pixel icon starts at (-13, -13).
        drawAlertIcon (g, alert, { iconSize / -10, iconSize / -10, iconSize, iconSize });
        iconSpaceUsed = iconWidth;
    }

    // The text is shifted right by a fixed 80 pixels whenever there is an icon, whatever the
    // icon's size. It starts 30 pixels from the top and stops 20 pixels above the button row.
    const juce::Rectangle<int> alertBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                            bounds.getHeight() - getAlertWindowButtonHeight() - 20);

    // The About box draws its title in three colours instead of the window's own text.
    if (dynamic_cast<AboutAlertWindow*> (&alert) != nullptr)
    {
        drawAboutTitle (g, *this, alertBounds);
        return;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, alertBounds.toFloat());
}

// Alert titles, messages and other alert text use Roboto at 18, 16 and 14 points.
juce::Font VexalLookAndFeel::getAlertWindowTitleFont() { return getRoboto().withPointHeight (18.0f); }

juce::Font VexalLookAndFeel::getAlertWindowMessageFont() { return getRoboto().withPointHeight (16.0f); }

juce::Font VexalLookAndFeel::getAlertWindowFont() { return getRoboto().withPointHeight (14.0f); }

//==============================================================================
void VexalLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int) { g.fillAll (vexalColours::lightBlack); }

void VexalLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable*, const juce::Colour*)
{
    // A separator is a one-pixel brightGrey line at the row's middle, inset 5 pixels at each end.
    // In a 25-pixel row it sits round(12.5 - 0.5) = 12 pixels down.
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));

        g.setColour (vexalColours::brightGrey);
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);

    // The ticked row is filled softblack whether it is highlighted or not.
    if (isTicked)
    {
        g.setColour (vexalColours::softblack);
        g.fillRect (r);
    }

    // A highlighted ticked row stays softblack, so hovering it changes nothing. Other highlighted
    // active rows take softblack darkened by 0.15.
    if (isHighlighted && isActive)
    {
        g.setColour (isTicked ? vexalColours::softblack : vexalColours::softblack.darker (0.15f));
        g.fillRect (r);
    }

    // Inactive items are not dimmed, and no tick mark or icon is drawn: the row shading shows the
    // ticked item.
    g.setColour (vexalColours::brightGrey);

    // The text is inset by up to 5 pixels on each side (a twentieth of the width for narrow rows),
    // plus 8 more on the left.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    r.removeFromLeft (8);

    const auto font = getRoboto().withPointHeight (menuFontHeight);
    g.setFont (font);

    // The submenu arrow is sized from the framework's popup menu font, not from the Roboto font
    // used for the text. It takes its width off the right of the text area.
    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = static_cast<float> (r.removeFromRight ((int) arrowH).getX());
        const auto halfH = static_cast<float> (r.getCentreY());

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    // Three more pixels keep the text clear of the arrow or the right edge.
    r.removeFromRight (3);
    drawFittedLine (g, text, r, juce::Justification::centredLeft);

    // The shortcut shares the item text's area, right-aligned, at 75% of the height and 95%
    // horizontal scale.
    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        drawFittedLine (g, shortcutKeyText, r, juce::Justification::centredRight);
    }
}

void VexalLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int, int& idealWidth, int& idealHeight)
{
    // Every row, separators included, is the same size whatever its text.
    idealWidth = popupItemWidth;
    idealHeight = popupItemHeight;
}

//==============================================================================
void VexalLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The framework's label, except that its text stays on one line and is squeezed to fit rather
    // than cut short with an ellipsis (a long preset name shows whole).
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // A disabled label draws its text and its outline at half alpha.
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;

    // While the label is being edited, its editor shows the text, so only the outline colour is
    // set here, and only for an enabled label.
    if (! label.isBeingEdited())
    {
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (getLabelFont (label));
        drawFittedLine (g, label.getText(), getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()),
                        label.getJustificationType());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    // The outline rectangle is drawn last, over the whole bounds, in whatever colour was set last.
    g.drawRect (label.getLocalBounds());
}

//==============================================================================
void VexalLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
    // The combo box's owner paints it.
}

// Combo box text is 15-point Roboto.
juce::Font VexalLookAndFeel::getComboBoxFont (juce::ComboBox&) { return getRoboto().withPointHeight (15.0f); }

//==============================================================================
void VexalLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int, int width, int height, float sliderPos, float,
                                         float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Only the thumb: a wedge pointing right at the meter scale, moving over a fixed band of rows
    // whatever the slider's height.
    const auto thumbY = juce::jmap (sliderPos, 0.0f, (float) height, linearThumbTop, linearThumbBottom);
    const auto left = (float) x;

    juce::Path thumb;
    // The slider's position, from 0 to the slider's height, is mapped linearly onto the fixed
    // band. The wedge is 18 pixels tall, with its base on the slider's left edge and its tip 2
    // pixels past the slider's width.
    thumb.addTriangle (left, thumbY - 9.0f, left, thumbY + 9.0f, left + (float) width + 2.0f, thumbY);

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillPath (thumb);
}

void VexalLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                         juce::Slider& slider)
{
    // The knob is drawn in four layers: a full arc in the outline colour, a value arc from the
    // start angle to the current angle in the fill colour (only when enabled), a round thumb on
    // the arc, and the value text on top.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (3.0f);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto toAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    // The stroke is 8 pixels, or half the radius for small knobs, and the arc runs through the
    // middle of the stroke. A 50 x 50 knob is reduced to 44 x 44, giving radius 22, lineW 8 and
    // arcRadius 18.
    const auto lineW = juce::jmin (8.0f, radius * 0.5f);
    const auto arcRadius = radius - lineW * 0.5f;
    const juce::PathStrokeType stroke (lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto strokeArc = [&] (float toAngleOfArc, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (bounds.getCentreX(), bounds.getCentreY(), arcRadius, arcRadius, 0.0f, rotaryStartAngle,
                           toAngleOfArc, true);
        g.setColour (colour);
        g.strokePath (arc, stroke);
    };

    strokeArc (rotaryEndAngle, slider.findColour (juce::Slider::rotarySliderOutlineColourId));

    if (slider.isEnabled())
        strokeArc (toAngle, slider.findColour (juce::Slider::rotarySliderFillColourId));

    // The thumb's diameter is 1.6 times the stroke. Angles count clockwise from twelve o'clock, as
    // addCentredArc takes them, so a quarter turn is subtracted before cos and sin to place the
    // thumb on the arc.
    const auto thumbWidth = lineW * 1.6f;
    const juce::Point<float> thumbPoint (
        bounds.getCentreX() + arcRadius * std::cos (toAngle - juce::MathConstants<float>::halfPi),
        bounds.getCentreY() + arcRadius * std::sin (toAngle - juce::MathConstants<float>::halfPi));

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (thumbWidth, thumbWidth).withCentre (thumbPoint));

    // The value, with the slider's own suffix and decimals, in the middle of the knob.
    g.setColour (vexalColours::brightGrey);
    g.setFont (getRoboto().withPointHeight (15.0f));
    drawFittedLine (g, slider.getTextFromValue (slider.getValue()), { x, y, width, height },
                    juce::Justification::centred);
}

// This radius is also the amount getSliderLayout gives back to the slider area on its axis.
int VexalLookAndFeel::getSliderThumbRadius (juce::Slider&) { return 5; }

juce::Slider::SliderLayout VexalLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // The framework's layout, except that the slider area is not inset by the thumb radius: the
    // look and feel places the thumb itself.
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);

    // Bar sliders keep the framework's bounds. Others widen along their own axis by the thumb
    // radius on each side; a horizontal slider grows 5 pixels left and right.
    if (! slider.isBar())
    {
        const auto thumbIndent = getSliderThumbRadius (slider);

        if (slider.isHorizontal())
            layout.sliderBounds.expand (thumbIndent, 0);
        else if (slider.isVertical())
            layout.sliderBounds.expand (0, thumbIndent);
    }

    return layout;
}

//==============================================================================
void VexalLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto activeArea = button.getActiveArea();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const auto bkg = button.getTabBackgroundColour();

    // The open tab is flat blue; the others shade from their outer edge to the content.
    if (button.getToggleState())
    {
        g.setColour (vexalColours::blue);
    }
    else
    {
        juce::Point<int> outer, innerEdge;

        // The gradient runs from the tab's outer edge (brighter by 0.2) to the edge that touches
        // the content (darker by 0.1). With tabs at the top it goes from top-left to bottom-left.
        switch (orientation)
        {
            case juce::TabbedButtonBar::TabsAtBottom:
                outer = activeArea.getBottomLeft();
                innerEdge = activeArea.getTopLeft();
                break;
            case juce::TabbedButtonBar::TabsAtLeft:
                outer = activeArea.getTopLeft();
                innerEdge = activeArea.getTopRight();
                break;
            case juce::TabbedButtonBar::TabsAtRight:
                outer = activeArea.getTopRight();
                innerEdge = activeArea.getTopLeft();
                break;
            case juce::TabbedButtonBar::TabsAtTop:
            default:
                outer = activeArea.getTopLeft();
                innerEdge = activeArea.getBottomLeft();
                break;
        }

        g.setGradientFill (
            juce::ColourGradient (bkg.brighter (0.2f), outer.toFloat(), bkg.darker (0.1f), innerEdge.toFloat(), false));
    }

    g.fillRect (activeArea);

    // An outline on every side but the one facing the content.
    g.setColour (button.findColour (juce::TabbedButtonBar::tabOutlineColourId));
    auto r = activeArea;

    if (orientation != juce::TabbedButtonBar::TabsAtBottom)
        g.fillRect (r.removeFromTop (1));
    if (orientation != juce::TabbedButtonBar::TabsAtTop)
        g.fillRect (r.removeFromBottom (1));
    if (orientation != juce::TabbedButtonBar::TabsAtRight)
        g.fillRect (r.removeFromLeft (1));
    if (orientation != juce::TabbedButtonBar::TabsAtLeft)
        g.fillRect (r.removeFromRight (1));

    // The text alpha is 1 while hovered or pressed, 0.8 otherwise and 0.3 when disabled. The
    // default text colour contrasts with the tab's background.
    const auto alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;
    auto textColour = bkg.contrasting().withMultipliedAlpha (alpha);

    // A text colour set on the bar wins over one set on this look and feel. The front tab and the
    // other tabs look up different colour ids.
    if (auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>())
    {
        const auto colourId =
            button.isFrontTab() ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;

        if (bar->isColourSpecified (colourId))
            textColour = bar->findColour (colourId);
        else if (isColourSpecified (colourId))
            textColour = findColour (colourId);
    }

    const auto area = button.getTextArea().toFloat();
    auto length = area.getWidth();
    auto depth = area.getHeight();

    // For vertical bars the text is laid out horizontally and then rotated, so length and depth
    // swap.
    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    auto font = getTabButtonFont (button, depth);
    // The tab that has keyboard focus is underlined.
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.append (button.getButtonText().trim(), font, textColour);

    juce::TextLayout layout;
    layout.createLayout (text, length);

    juce::AffineTransform transform;

    // Left tabs are rotated a quarter turn anticlockwise and read bottom to top; right tabs are
    // rotated clockwise. In both cases the origin moves to the corner where the text starts.
    switch (orientation)
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            transform =
                transform.rotated (juce::MathConstants<float>::pi * -0.5f).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            transform =
                transform.rotated (juce::MathConstants<float>::pi * 0.5f).translated (area.getRight(), area.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            transform = transform.translated (area.getX(), area.getY());
            break;
    }

    g.addTransform (transform);
    layout.draw (g, juce::Rectangle<float> (length, depth));
}

// Tab captions are 60% of the depth they are given; a depth of 25 gives 15-point text.
juce::Font VexalLookAndFeel::getTabButtonFont (juce::TabBarButton&, float height)
{
    return getRoboto().withPointHeight (0.6f * height);
}

int VexalLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // The best width is the caption's width plus one tab depth, kept between two and eight depths.
    // At depth 25, a 90-pixel caption gives 115, and a 20-pixel caption is raised to 50.
    const auto caption = getTextWidth (getTabButtonFont (button, (float) tabDepth), button.getButtonText().trim());
    return juce::jlimit (tabDepth * 2, tabDepth * 8, caption + tabDepth);
}

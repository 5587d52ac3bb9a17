/*
 * Holds the editor's small widgets: a text button that draws and answers clicks only in a fixed
 * box centred in its bounds, with captions split into lines by getStringWords; a tab component
 * that reports tab changes through a callback; the header's title drawn over a combo box that
 * offers the About item; and the About box's content and window, coloured to match the editor.
 */
#include "VexalButtons.h"

#include "LookAndFeel/VexalColours.h"
#include "LookAndFeel/VexalFont.h"
#include "LookAndFeel/VexalText.h"

#include <BinaryData.h>

// Each space ends a word, so repeated or leading spaces give empty words, and an empty text gives
// no lines at all.
juce::StringArray getStringWords (const juce::String& text)
{
    juce::StringArray words;
    int wordStart = 0;
    const auto length = text.length();

    for (int i = 0; i < length; ++i)
    {
        if (text[i] == ' ')
        {
            words.add (text.substring (wordStart, i));
            wordStart = i + 1;
        }
    }

    // A trailing space has already closed the last word, so only text ending on some other
    // character adds one more.
    if (length > 0 && text[length - 1] != ' ')
        words.add (text.substring (wordStart));

    // Only exactly three words are joined; four words give four lines.
    if (words.size() == 3)
        return { words[0] + " " + words[1], words[2] };

    return words;
}

//==============================================================================
VexalTextButton::VexalTextButton (juce::String offCaption, juce::String onCaption, bool isToggleable)
    : juce::Button ({})
    , offLines (getStringWords (offCaption))
    , onLines (getStringWords (onCaption))
    , toggleable (isToggleable)
    , offColour (vexalColours::darkGrey)
    , onColour (vexalColours::blue)
    , textOnColour (vexalColours::brightGrey)
    , textOffColour (vexalColours::brightGrey)
{
    // A toggle flips its state on each click; a push button only shows its on look while it is
    // held.
    setToggleable (toggleable);
    setClickingTogglesState (toggleable);
}

VexalTextButton::~VexalTextButton() = default;

juce::Rectangle<int> VexalTextButton::getBoxBounds() const
{
    const auto lines = juce::jmax (offLines.size(), onLines.size());
    // With one caption line the fitted box is 15 + 10 = 25 px high; with two it is 40 px, the same
    // as the fixed height.
    const auto height = fitHeightToText ? (int) (15.0 * lines + 10.0) : boxHeight;
    return getLocalBounds().withSizeKeepingCentre (boxWidth, height);
}

// Clicks outside the box fall through to whatever lies beneath the button.
bool VexalTextButton::hitTest (int x, int y) { return getBoxBounds().contains (x, y); }

void VexalTextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto box = getBoxBounds();
    const auto on = toggleable ? getToggleState() : shouldDrawButtonAsDown;

    const auto fill = on ? onColour : offColour;
    g.setColour (shouldDrawButtonAsHighlighted ? fill.brighter (0.05f) : fill);
    g.fillRect (box);

    g.setColour (vexalColours::blueGrey);
    g.drawRect (box, 1);

    // The caption colour follows the toggle state, so a momentary button keeps its off colour
    // while it shows its on caption.
    g.setColour (getToggleState() ? textOnColour : textOffColour);
    g.setFont (getRoboto().withPointHeight (shouldDrawButtonAsDown ? 14.5f : 15.0f));

    const auto& lines = on ? onLines : offLines;
    const auto count = lines.size();

    // An empty caption leaves just the box, and this check keeps the division below from dividing
    // by zero.
    if (count == 0)
        return;

    // Lines are at most 15 px high and stacked about the box's centre: in a 40 px box, two lines
    // get 15 px each, starting 15 px above the centre.
    const auto lineHeight = juce::jmin (box.getHeight() / count, 15);
    const auto top = (float) count * (float) lineHeight * 0.5f;

    for (int i = 0; i < count; ++i)
    {
        const auto y = (int) ((float) box.getCentreY() - top + (float) (i * lineHeight));
        drawFittedLine (g, lines[i], { box.getX(), y, box.getWidth(), lineHeight }, juce::Justification::centred);
    }
}

//==============================================================================
VexalTabs::VexalTabs() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

VexalTabs::~VexalTabs() = default;

void VexalTabs::currentTabChanged (int, const juce::String&)
{
    // Nothing happens until the owner sets the callback.
    if (tabChangedCallback)
        tabChangedCallback();
}

//==============================================================================
VexalTitleMenu::VexalTitleMenu (DirevezuzU2vAudioProcessor& processor) : audioProcessor (processor)
{
    reloadDropdown();

    comboBox.setLookAndFeel (&menuLookAndFeel);
    addAndMakeVisible (comboBox);

    // The combo box covers the whole menu: hovering over it must still shade the title.
    addMouseListener (this, true);
}

VexalTitleMenu::~VexalTitleMenu()
{
    // The combo box drops its look and feel here because menuLookAndFeel, declared after it, is
    // destroyed before it.
    removeMouseListener (this);
    comboBox.setLookAndFeel (nullptr);
}

void VexalTitleMenu::reloadDropdown()
{
    comboBox.clear (juce::dontSendNotification);
    comboBox.addItem ("About", aboutItemId);
    // Id 0 clears the selection, so choosing "About" again still counts as a change; listeners
    // hear of it asynchronously.
    comboBox.setSelectedId (0, juce::sendNotificationAsync);
}

void VexalTitleMenu::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void VexalTitleMenu::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void VexalTitleMenu::paint (juce::Graphics& g)
{
    auto bounds = getLocalBounds();

    if (isHovered)
    {
        g.setColour (vexalColours::transLightGrey);
        g.fillRect (bounds);
    }

    const auto font = getRoboto().withPointHeight (22.0f);
    g.setFont (font);

    // Each run takes its text's width off the left of the remaining bounds, so "R2v" follows
    // "Tolvarine" with no gap and the arrow is centred in what is left.
    const auto drawRun = [&g, &bounds, &font] (const juce::String& text, juce::Colour colour)
    {
        g.setColour (colour);
        const auto width = getTextWidth (font, text);
        drawFittedLine (g, text, bounds.removeFromLeft (width), juce::Justification::centredLeft);
    };

    drawRun ("Tolvarine", juce::Colours::white);
    drawRun ("R2v", vexalColours::blue);

    const auto centre = bounds.getCentre();
    juce::Path arrow;
    // A downward triangle 10 px wide and 4 px tall, with its top edge on the centre line.
    arrow.addTriangle ((float) centre.x - 5.0f, (float) centre.y, (float) centre.x + 5.0f, (float) centre.y,
                       (float) centre.x, (float) centre.y + 4.0f);

    g.setColour (isHovered ? vexalColours::blue.brighter (0.4f) : vexalColours::blue);
    g.fillPath (arrow);
}

void VexalTitleMenu::resized() { comboBox.setBounds (getLocalBounds()); }

//==============================================================================
VexalAbout::VexalAbout()
    : aboutLogo (juce::Drawable::createFromImageData (BinaryData::VXL_Logo_white_svg,
                                                      (size_t) BinaryData::VXL_Logo_white_svgSize))
    , productLink (productPage, juce::URL (productPage))
{
    versionLabel.setFont (getRoboto().withPointHeight (15.0f));
    versionLabel.setJustificationType (juce::Justification::centredLeft);
    versionLabel.setText (versionText, juce::dontSendNotification);

    productLink.setFont (getRoboto().withPointHeight (13.0f), false, juce::Justification::centred);
    productLink.setColour (juce::HyperlinkButton::textColourId, vexalColours::blue);

    for (auto* component : getComps())
        addAndMakeVisible (component);

    setSize (310, 100);
}

VexalAbout::~VexalAbout() { aboutLogo.reset(); }

std::vector<juce::Component*> VexalAbout::getComps() { return { &versionLabel, &productLink }; }

void VexalAbout::updateVersionString (const juce::String& text)
{
    versionText = text;
    versionLabel.setText (versionText, juce::dontSendNotification);
}

void VexalAbout::paint (juce::Graphics& g)
{
    g.fillAll (vexalColours::darkGrey);

    // The logo fills at most the top-left quarter and is never scaled above its own size.
    if (aboutLogo != nullptr)
        aboutLogo->drawWithin (
            g, getLocalBounds().removeFromTop (getHeight() / 2).removeFromLeft (getWidth() / 2).toFloat(),
            juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

void VexalAbout::resized()
{
    auto bounds = getLocalBounds();
    // The version sits in the top-right quarter, beside the logo, and the link runs across the
    // bottom half.
    auto top = bounds.removeFromTop (getHeight() / 2);
    top.removeFromLeft (getWidth() / 2);

    versionLabel.setBounds (top);
    productLink.setBounds (bounds);
}

//==============================================================================
AboutAlertWindow::AboutAlertWindow (const juce::String& title, const juce::String& message,
                                    juce::MessageBoxIconType iconType, juce::Component* componentToCentreAround)
    : juce::AlertWindow (title, message, iconType, componentToCentreAround)
{
    // Colours are set on this window only, so other alert windows keep the look and feel's
    // defaults.
    setColour (juce::AlertWindow::backgroundColourId, vexalColours::darkGrey);
    setColour (juce::AlertWindow::outlineColourId, vexalColours::blue);
    setColour (juce::AlertWindow::textColourId, juce::Colours::white);
}

AboutAlertWindow::~AboutAlertWindow() = default;

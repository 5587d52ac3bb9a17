#include "CodecTab.h"

#include "../PluginProcessor.h"
#include "LookAndFeel/VexalColours.h"
#include "LookAndFeel/VexalFont.h"
#include "LookAndFeel/VexalText.h"

#include <cmath>

namespace
{
const juce::String& codecID() { return tvParamIDs[TvParam::codec]; }
const juce::String& monoBassID() { return tvParamIDs[TvParam::monoBass]; }

// The page's proportions: the logo strip at the bottom, the side and top margins of the toggle
// column, the row height as a share of the column.
constexpr float logoShare = 0.15f;
constexpr float sideMarginShare = 0.15f;
constexpr float topMarginShare = 0.1f;
constexpr float rowShare = 0.15f;
constexpr int panelInset = 5;
constexpr int logoInset = 10;
constexpr int titleInset = 15;
constexpr int titleHeight = 50;
constexpr float titlePointHeight = 18.0f;

// A share of a length, to the nearest pixel, a tie going to the even neighbour.
int nearestPixels (float share, int length) { return static_cast<int> (std::nearbyint (share * (float) length)); }

// A click writes its parameter inside a gesture, so that a host recording automation takes it as
// the user's touch.
template <typename Write>
void writeAsGesture (juce::RangedAudioParameter* parameter, Write&& write)
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();

    write();

    if (parameter != nullptr)
        parameter->endChangeGesture();
}
} // namespace

CodecTab::CodecTab (DirevezuzU2vAudioProcessor& processor) : audioProcessor (processor)
{
    codecButtons.addArray ({ &offButton, &aacButton, &heaacButton, &mp3Button });

    for (int i = 0; i < codecButtons.size(); ++i)
    {
        auto* button = codecButtons.getUnchecked (i);
        button->setRadioGroupId (codecRadioGroup);
        addAndMakeVisible (*button);

        button->onClick = [this, button, i]
        {
            // The radio group also turns the toggle that was ticked off with a click notification:
            // only the toggle that is now ticked speaks, so that a value the page merely showed is
            // never written back.
            if (button->getToggleState())
                writeAsGesture (audioProcessor.apvts.getParameter (codecID()),
                                [this, i] { audioProcessor.setCodec (i); });
        };
    }

    monoBassButton.onClick = [this]
    {
        writeAsGesture (audioProcessor.apvts.getParameter (monoBassID()),
                        [this] { audioProcessor.setMonoBass (monoBassButton.getToggleState()); });
    };
    addAndMakeVisible (monoBassButton);

    audioProcessor.apvts.addParameterListener (codecID(), this);
    audioProcessor.apvts.addParameterListener (monoBassID(), this);
    startTimer (reloadIntervalMs);

    reloadTabFromState();

    setSize (1000, 685);
    addAndMakeVisible (productLogo);
}

CodecTab::~CodecTab()
{
    // Once removed, the parameter state makes no further call here (it calls its listeners under
    // the same lock it removes them with); the timer then drops a reload still pending.
    audioProcessor.apvts.removeParameterListener (codecID(), this);
    audioProcessor.apvts.removeParameterListener (monoBassID(), this);
    stopTimer();
}

void CodecTab::reloadTabFromState()
{
    // The processor keeps the index within the four toggles.
    const auto codec = audioProcessor.getCodec();

    for (int i = 0; i < codecButtons.size(); ++i)
        codecButtons.getUnchecked (i)->setToggleState (i == codec, juce::dontSendNotification);

    monoBassButton.setToggleState (audioProcessor.getMonoBass(), juce::dontSendNotification);
}

void CodecTab::parameterChanged (const juce::String&, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        reloadTabFromState();
        return;
    }

    // Host automation arrives on the audio thread: no component is touched there, and nothing is
    // posted either, since posting a message takes the message queue's lock and may grow it.
    reloadPending.store (true, std::memory_order_release);
}

void CodecTab::timerCallback()
{
    // The reload reads the processor's current values, so changes made since are not lost and
    // several pending ones make one.
    if (reloadPending.exchange (false, std::memory_order_acq_rel))
        reloadTabFromState();
}

void CodecTab::paint (juce::Graphics& g)
{
    g.fillAll (vexalColours::lightBlack);

    g.setColour (vexalColours::softblack);
    g.fillRect (getLocalBounds().reduced (panelInset));

    g.setFont (getRoboto().withPointHeight (titlePointHeight));
    g.setColour (vexalColours::brightGrey);
    drawFittedLine (g, tabTitle, getLocalBounds().reduced (titleInset).removeFromTop (titleHeight),
                    juce::Justification::centred);
}

void CodecTab::resized()
{
    auto bounds = getLocalBounds();
    productLogo.setBounds (
        bounds.removeFromBottom (static_cast<int> ((float) getHeight() * logoShare)).reduced (logoInset));

    const auto area =
        bounds.reduced (panelInset)
            .reduced (nearestPixels (sideMarginShare, getWidth()), nearestPixels (topMarginShare, getHeight()));

    // Every toggle is a whole row high, "Mono Bass" too, although its row reaches below the
    // column's margin: the tick boxes stay centred on the same row pitch.
    const auto rowHeight = static_cast<int> ((float) area.getHeight() * rowShare);
    auto y = area.getY() + static_cast<int> ((float) rowHeight * 1.5f);
    const auto nextRow = [&]
    {
        const juce::Rectangle<int> row (area.getX(), y, area.getWidth(), rowHeight);
        y += rowHeight;
        return row;
    };

    for (auto* button : codecButtons)
        button->setBounds (nextRow());

    y += rowHeight / 2;
    monoBassButton.setBounds (nextRow());
}

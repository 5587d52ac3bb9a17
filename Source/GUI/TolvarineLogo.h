#pragma once

#include <JuceHeader.h>

#include <memory>

// The product logo, scaled to fit its bounds with its proportions kept.
class TolvarineLogo : public juce::Component
{
public:
    TolvarineLogo();
    ~TolvarineLogo() override;

    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvarineLogo)
};

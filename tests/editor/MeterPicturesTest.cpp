#include "MeterTestSupport.h"

using namespace meter_test;

namespace
{
// Every meter widget with programme-like readings, on the panel colour that the tabs paint under
// them, at the sizes the tabs give them.
struct MeterSheet : public juce::Component
{
    FakeReading leftPeak { -4.0f }, rightPeak { 0.5f }, leftRms { -14.0f }, rightRms { -12.0f };
    FakeReading low { -6.0f }, mid { -12.5f }, presence { 3.0f }, high { -36.0f }, limiter { -3.4f },
        leveller { -1.2f };
    FakeReading momentary { -15.0f }, shortTerm { -17.5f }, integrated { -16.0f }, silence { -300.0f };
    FakeGate gateOff { 0 }, gateOn { 1 };

    VexalLevelsMeter levels { leftPeak.callback(), rightPeak.callback(), leftRms.callback(), rightRms.callback() };
    VexalGRMeter lowMeter { low.callback(), "LOW", -40.0f, 0.0f };
    VexalGRMeter midMeter { mid.callback(), "MID", -40.0f, 0.0f };
    VexalGRMeter presenceMeter { presence.callback(), "PRES", -40.0f, 0.0f };
    VexalGRMeter highMeter { high.callback(), "HIGH", -40.0f, 0.0f };
    VexalGRMeter limiterMeter { limiter.callback(), "LIM", -10.0f, 0.0f };
    VexalGRMeter levellerMeter { leveller.callback(), "LU G/R", -10.0f, 0.0f };
    VexalGateMeter lamp1 { gateOff.callback() }, lamp2 { gateOn.callback() }, lamp3 { gateOn.callback() },
        lamp4 { gateOff.callback() };
    FreezeLabel gateOverride;
    VexalLoudnessMeter momentaryMeter { momentary.callback(), "Momentary", -40.0f, 0.0f, true };
    VexalLoudnessMeter shortTermMeter { shortTerm.callback(), "Short Term", -40.0f, 0.0f, true };
    VexalLoudnessMeter integratedMeter { integrated.callback(), "Integrated", -40.0f, 0.0f, false };
    VexalLUFSReading integratedText { integrated.callback(), "INTEGRATED ", -60.0f, 0.0f };
    VexalLUFSReading silentText { silence.callback(), "SHORT TERM ", -60.0f, 0.0f };

    MeterSheet()
    {
        // Where the tabs put them (levels meter: inside the levels panel).
        levels.setBounds (5 + (207 - 138), 37, 138, 346);
        const std::array<VexalGRMeter*, 4> bands { &lowMeter, &midMeter, &presenceMeter, &highMeter };
        const std::array<VexalGateMeter*, 4> lamps { &lamp1, &lamp2, &lamp3, &lamp4 };

        for (int k = 0; k < 4; ++k)
        {
            bands[(size_t) k]->setBounds (229 + 121 * k, 49, 107, 288);
            lamps[(size_t) k]->setBounds (222 + 121 * k, 337, 121, 33);
        }

        // The Processing tab's band meters with "Gate to Zero" off.
        for (auto* meter : { &lowMeter, &midMeter })
            meter->setMeterScale (-20.0f, 20.0f);

        gateOverride.setBounds (272, 370, 384, 15);
        limiterMeter.setBounds (740, 49, 107, 288);
        levellerMeter.setBounds (855, 49, 107, 288);
        integratedText.setBounds (733, 337, 236, 40);
        silentText.setBounds (733, 377, 236, 40);
        momentaryMeter.setBounds (222, 449, 161, 301);
        shortTermMeter.setBounds (383, 449, 161, 301);
        integratedMeter.setBounds (544, 449, 161, 301);

        for (auto* child : std::initializer_list<juce::Component*> {
                 &levels, &lowMeter, &midMeter, &presenceMeter, &highMeter, &limiterMeter, &levellerMeter, &lamp1,
                 &lamp2, &lamp3, &lamp4, &gateOverride, &integratedText, &silentText, &momentaryMeter, &shortTermMeter,
                 &integratedMeter })
            addAndMakeVisible (child);

        setSize (990, 760);
    }

    void pollEverything()
    {
        levels.timerCallback (VexalLevelsMeter::pollTimer);

        for (auto* meter : { &lowMeter, &midMeter, &presenceMeter, &highMeter, &limiterMeter, &levellerMeter })
            meter->timerCallback();

        for (auto* lamp : { &lamp1, &lamp2, &lamp3, &lamp4 })
            lamp->timerCallback();

        for (auto* meter : { &momentaryMeter, &shortTermMeter, &integratedMeter })
            meter->timerCallback (VexalLoudnessMeter::pollTimer);

        for (auto* text : { &integratedText, &silentText })
            text->timerCallback (VexalLUFSReading::pollTimer);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (vexalColours::lightBlack);
        g.setColour (vexalColours::softblack);
        g.fillRect (5, 5, 207, 428);
        g.fillRect (222, 5, 485, 428);
        g.fillRect (717, 5, 268, 428);
        g.fillRect (222, 443, 485, 312);
    }
};
} // namespace

// The sheet is for looking at (build tree: tests/pictures/meters.png and meters-x2.png); a few
// probes make sure that it shows what the other tests measured.
TEST (MeterPictures, AllMetersOnOneSheet)
{
    MeterSheet sheet;

    // The short-term meter stays above its target long enough to turn red.
    sheet.shortTerm.value = -15.5f;
    for (int i = 0; i < 750; ++i)
        sheet.pollEverything();

    const auto image = snapshot (sheet);
    savePicture (image, "meters");
    savePicture (sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 2.0f), "meters-x2");

    // Level bars drawn where programme plays: peak and RMS on the left channel.
    EXPECT_TRUE (pixelNear (image, 74 + 17, 37 + 22 + 300,
                            vexalColours::lightBlack.overlaidWith (vexalColours::blue.withMultipliedAlpha (0.5f))
                                .overlaidWith (vexalColours::blue)));
    // The lit lamps and the dark ones.
    EXPECT_TRUE (pixelNear (image, 343 + 60, 337 + 16, vexalColours::softblack.overlaidWith (vexalColours::blue)));
    EXPECT_TRUE (pixelNear (image, 222 + 60, 337 + 16, vexalColours::lightBlack));
    // The short-term hold line in red, the integrated reading red at the target.
    EXPECT_TRUE (containsColour (image, { 383 + 63, 449 + 22, 35, 250 }, juce::Colour (0xffff0000)));
    EXPECT_TRUE (containsColour (image, { 544 + 63, 449 + 274, 35, 27 }, juce::Colour (0xffff0000)));
}

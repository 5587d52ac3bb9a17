// The editor's typeface lives from its first use until the framework shuts down, as it does when a
// host closes the plug-in's last instance: then nothing of it (nor of the glyphs drawn with it) may
// be left, since the framework's leak counters are checked at exit. A host may start the framework
// again in the same process, and the typeface must then come back.
//
// A program of its own, since the framework is shut down and started again here; it prints one line
// per check and exits non-zero if any fails.

#include "GUI/LookAndFeel/VexalFont.h"

#include <JuceHeader.h>

#include <iostream>

namespace
{
int passed = 0;
int failed = 0;

void check (bool condition, const juce::String& what)
{
    (condition ? passed : failed) += 1;
    std::cout << (condition ? "ok:     " : "FAILED: ") << what << std::endl;
}

// Starts the framework, draws text in the typeface, shuts the framework down; returns the typeface
// it drew with.
juce::Typeface::Ptr drawTextInAFrameworkLifetime (int run)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto prefix = "run " + juce::String (run) + ": ";

    const auto typeface = getRoboto().getTypefacePtr();
    check (typeface != nullptr && typeface->getName() == "Roboto", prefix + "the typeface is the embedded Roboto");
    check (getRoboto().withPointHeight (11.0f).getTypefacePtr() == typeface, prefix + "every font shares one typeface");

    juce::Image image (juce::Image::ARGB, 400, 40, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (getRoboto().withPointHeight (15.0f));
        g.drawText ("TRUE PEAK dBFS -60 +10 0123456789", image.getBounds(), juce::Justification::centredLeft, false);
    }

    auto inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

    check (inked > 200, prefix + "text was drawn (" + juce::String (inked) + " pixels)");
    check (typeface->getReferenceCount() > 1, prefix + "the plug-in holds the typeface while the framework runs");
    return typeface;
}
} // namespace

int main()
{
    for (int run = 1; run <= 2; ++run)
    {
        const auto typeface = drawTextInAFrameworkLifetime (run);
        check (typeface->getReferenceCount() == 1,
               "run " + juce::String (run) + ": after the framework shut down, only this check holds the typeface ("
                   + juce::String (typeface->getReferenceCount()) + " references)");
    }

    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}

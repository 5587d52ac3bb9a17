#include "VexalFont.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// Holds the one embedded typeface of the module. The framework deletes it when it shuts down, with
// its own caches that hold the same typeface: the typeface and the glyphs it has loaded go before
// the framework counts its live objects at exit, which it would otherwise report as leaked. A host
// that starts the framework again gets a new one.
class RobotoTypeface final : private juce::DeletedAtShutdown
{
public:
    RobotoTypeface()
        : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoRegular_ttf,
                                                             (size_t) BinaryData::RobotoRegular_ttfSize))
    {
    }

    ~RobotoTypeface() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr typeface;

    JUCE_DECLARE_SINGLETON (RobotoTypeface, false)
    JUCE_DECLARE_NON_COPYABLE (RobotoTypeface)
};

JUCE_IMPLEMENT_SINGLETON (RobotoTypeface)
} // namespace

juce::Font getRoboto()
{
    // Made from the embedded file, so text looks the same on every machine whatever fonts it has.
    return juce::Font (RobotoTypeface::getInstance()->typeface);
}

int getTextWidth (const juce::Font& font, const juce::String& text)
{
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}

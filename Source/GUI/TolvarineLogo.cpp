/*
 * Parses the embedded SVG logo once at construction and, if that succeeded, draws it centred and
 * scaled to fit on each paint.
 */
#include "TolvarineLogo.h"

#include <BinaryData.h>

TolvarineLogo::TolvarineLogo()
    : logo (juce::Drawable::createFromImageData (BinaryData::R1_svg, (size_t) BinaryData::R1_svgSize))
{
}

TolvarineLogo::~TolvarineLogo() = default;

void TolvarineLogo::paint (juce::Graphics& g)
{
    if (logo != nullptr)
        logo->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

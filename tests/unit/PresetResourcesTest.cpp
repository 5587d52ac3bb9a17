/*
 * Checks the resources compiled into the plug-in against a hand-written table and then checks each
 * kind of content. The first test matches the table row by row with the BinaryData lookup arrays
 * and functions, including lookups that must fail. The second loads the typeface, draws both logos
 * and decodes the icon. The third parses every preset document as XML and requires it to
 * re-serialise to exactly its embedded bytes, with a fixed root tag, attribute set and sixteen
 * PARAM children in one order.
 */
#include "PluginProcessor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One row per embedded resource: its generated identifier, the file it came from, and the pointer
// and byte count BinaryData exposes for it. Row order must match BinaryData's own lists, since the
// first test compares them index by index.
struct Resource
{
    const char* name;
    const char* fileName;
    const char* data;
    int size;
};

// clang-format off
const Resource resources[] = {
    { "RobotoRegular_ttf", "Roboto-Regular.ttf", BinaryData::RobotoRegular_ttf, BinaryData::RobotoRegular_ttfSize },
    { "R1_svg", "R1.svg", BinaryData::R1_svg, BinaryData::R1_svgSize },
    { "VXL_Logo_white_svg", "VXL_Logo_white.svg", BinaryData::VXL_Logo_white_svg, BinaryData::VXL_Logo_white_svgSize },
    { "_1vicon3_png", "1vicon-3.png", BinaryData::_1vicon3_png, BinaryData::_1vicon3_pngSize },
    { "QZ_Smooth_10LUFS_tprst", "QZ_Smooth_-10LUFS.tprst", BinaryData::QZ_Smooth_10LUFS_tprst, BinaryData::QZ_Smooth_10LUFS_tprstSize },
    { "QZ_Smooth_16LUFS_tprst", "QZ_Smooth_-16LUFS.tprst", BinaryData::QZ_Smooth_16LUFS_tprst, BinaryData::QZ_Smooth_16LUFS_tprstSize },
    { "default_16LUFS_tprst", "default_-16LUFS.tprst", BinaryData::default_16LUFS_tprst, BinaryData::default_16LUFS_tprstSize },
    { "Heavy_10LUFS_tprst", "Heavy_-10LUFS.tprst", BinaryData::Heavy_10LUFS_tprst, BinaryData::Heavy_10LUFS_tprstSize },
    { "Heavy_16LUFS_tprst", "Heavy_-16LUFS.tprst", BinaryData::Heavy_16LUFS_tprst, BinaryData::Heavy_16LUFS_tprstSize },
    { "Hi_Energy_10LUFS_tprst", "Hi_Energy_-10LUFS.tprst", BinaryData::Hi_Energy_10LUFS_tprst, BinaryData::Hi_Energy_10LUFS_tprstSize },
    { "Hi_Energy_16LUFS_tprst", "Hi_Energy_-16LUFS.tprst", BinaryData::Hi_Energy_16LUFS_tprst, BinaryData::Hi_Energy_16LUFS_tprstSize },
    { "Light_10LUFS_tprst", "Light_-10LUFS.tprst", BinaryData::Light_10LUFS_tprst, BinaryData::Light_10LUFS_tprstSize },
    { "Light_16LUFS_tprst", "Light_-16LUFS.tprst", BinaryData::Light_16LUFS_tprst, BinaryData::Light_16LUFS_tprstSize },
    { "Low_10LUFS_tprst", "Low_-10LUFS.tprst", BinaryData::Low_10LUFS_tprst, BinaryData::Low_10LUFS_tprstSize },
    { "Low_16LUFS_tprst", "Low_-16LUFS.tprst", BinaryData::Low_16LUFS_tprst, BinaryData::Low_16LUFS_tprstSize },
    { "Medium_10LUFS_tprst", "Medium_-10LUFS.tprst", BinaryData::Medium_10LUFS_tprst, BinaryData::Medium_10LUFS_tprstSize },
    { "Medium_16LUFS_tprst", "Medium_-16LUFS.tprst", BinaryData::Medium_16LUFS_tprst, BinaryData::Medium_16LUFS_tprstSize },
    { "TalkShow_Hot_10LUFS_tprst", "TalkShow_Hot_-10LUFS.tprst", BinaryData::TalkShow_Hot_10LUFS_tprst, BinaryData::TalkShow_Hot_10LUFS_tprstSize },
    { "TalkShow_Hot_16LUFS_tprst", "TalkShow_Hot_-16LUFS.tprst", BinaryData::TalkShow_Hot_16LUFS_tprst, BinaryData::TalkShow_Hot_16LUFS_tprstSize },
    { "TalkShow_Natural_10LUFS_tprst", "TalkShow_Natural_-10LUFS.tprst", BinaryData::TalkShow_Natural_10LUFS_tprst, BinaryData::TalkShow_Natural_10LUFS_tprstSize },
    { "TalkShow_Natural_16LUFS_tprst", "TalkShow_Natural_-16LUFS.tprst", BinaryData::TalkShow_Natural_16LUFS_tprst, BinaryData::TalkShow_Natural_16LUFS_tprstSize },
};
// clang-format on

// The order in which the factory documents list their parameters.
const juce::StringArray documentParamOrder {
    "Tolvarine Bass",   "Density",     "Detail",     "Drive",          "Freeze Gate Threshold",
    "Gate to Zero",     "Highs",       "Lows",       "LUFS Drive",     "AES Loudness Mode",
    "60 second Window", "LUFS Target", "Master Out", "True Peak dBFS", "CODEC",
    "Mono Bass"
};

// Preset documents are told apart by the case-sensitive ".tprst" suffix of the file name; the
// table's other four rows fail this.
bool isPresetDocument (const Resource& r) { return juce::String (r.fileName).endsWith (".tprst"); }
} // namespace

TEST (EmbeddedResources, TableHoldsEveryResourceByNameInOrder)
{
    // ASSERT rather than EXPECT, because the loop below indexes the table with BinaryData's count
    // and a shorter table would be read past its end.
    ASSERT_EQ (BinaryData::namedResourceListSize, static_cast<int> (std::size (resources)));

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto& r = resources[i];
        EXPECT_STREQ (BinaryData::namedResourceList[i], r.name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], r.fileName);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.name), r.fileName);

        // Starting at -1 shows that the lookup really wrote the size, since every real size must
        // be above 0.
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (r.name, size), r.data) << r.name;
        EXPECT_EQ (size, r.size) << r.name;
        EXPECT_GT (r.size, 0) << r.name;
    }

    int size = -1;
    // Unknown names give nullptr and set the size to 0, so a caller can rely on the size even when
    // the lookup fails.
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);
    size = -1;
    // Lookup works by generated identifier only; the original file name is not a key.
    EXPECT_EQ (BinaryData::getNamedResource ("Roboto-Regular.ttf", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("unknown"), nullptr);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("default_16LUFS_tprst"), "default_-16LUFS.tprst");
}

TEST (EmbeddedResources, TypefaceLogosAndIconAreUsable)
{
    // The typeface is Roboto Regular as a TrueType file.
    ASSERT_GE (BinaryData::RobotoRegular_ttfSize, 4);
    EXPECT_EQ (std::memcmp (BinaryData::RobotoRegular_ttf, "\x00\x01\x00\x00", 4), 0);
    // Loading from memory checks that the bytes are a typeface the framework can read, not just
    // that the header matches.
    const auto typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::RobotoRegular_ttf, static_cast<size_t> (BinaryData::RobotoRegular_ttfSize));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Roboto");
    EXPECT_EQ (typeface->getStyle(), "Regular");

    // The logos are vector drawings with their view boxes, filled in their colours.
    struct Logo
    {
        // Bytes and length of one SVG logo.
        const char* data;
        int size;
        // Expected content area, which is taken as the SVG's view box.
        juce::Rectangle<float> viewBox;
        // Colour the SVG text names in its fill attribute and that must appear among the rendered
        // pixels.
        juce::Colour fill;
    };

    for (const auto& logo : { Logo { BinaryData::R1_svg,
                                     BinaryData::R1_svgSize,
                                     { 0.0f, 0.0f, 644.39f, 210.72f },
                                     juce::Colour (0xfff1f2f2) },
                              Logo { BinaryData::VXL_Logo_white_svg,
                                     BinaryData::VXL_Logo_white_svgSize,
                                     { 0.0f, 0.0f, 237.18f, 255.87f },
                                     juce::Colours::white } })
    {
        auto drawable = juce::Drawable::createFromImageData (logo.data, static_cast<size_t> (logo.size));
        ASSERT_NE (drawable, nullptr);
        auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
        ASSERT_NE (composite, nullptr);
        // The parsed content area must equal the view box exactly, and all drawn bounds must fall
        // inside it.
        EXPECT_EQ (composite->getContentArea(), logo.viewBox);
        EXPECT_TRUE (logo.viewBox.contains (composite->getDrawableBounds()));
        // The fill is looked for as lowercase hex without alpha: Colour 0xfff1f2f2 gives "F1F2F2",
        // lowercased to "f1f2f2", so the text must contain fill="#f1f2f2".
        EXPECT_TRUE (
            juce::String (logo.data).contains ("fill=\"#" + logo.fill.toDisplayString (false).toLowerCase() + "\""));

        // Something is drawn in that colour.
        juce::Image image (juce::Image::ARGB, 200, 100, true);
        {
            // The Graphics context lives in its own scope, so it is gone before the pixels are
            // read back.
            juce::Graphics g (image);
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        int painted = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                painted += image.getPixelAt (x, y) == logo.fill ? 1 : 0;
        // Only pixels equal to the fill, alpha included, are counted, so antialiased edges do not
        // help; more than 500 of the 20000 pixels must match.
        EXPECT_GT (painted, 500);
    }

    // The icon is a square PNG with an alpha channel.
    const auto icon =
        juce::ImageFileFormat::loadFrom (BinaryData::_1vicon3_png, static_cast<size_t> (BinaryData::_1vicon3_pngSize));
    ASSERT_TRUE (icon.isValid());
    EXPECT_TRUE (icon.hasAlphaChannel());
    // Width and height must be equal.
    EXPECT_EQ (icon.getWidth(), icon.getHeight());
}

TEST (EmbeddedResources, FactoryPresetDocumentsAreZeroTerminatedFrameworkXml)
{
    int documents = 0;

    for (const auto& r : resources)
    {
        if (! isPresetDocument (r))
            continue;

        ++documents;
        // Removes the extension to give the preset name, e.g. "Heavy_-10LUFS.tprst" becomes
        // "Heavy_-10LUFS"; the name is used for the lookup and the currentPreset attribute.
        const auto name = juce::String (r.fileName).upToLastOccurrenceOf (".tprst", false, false);

        // Read as a C string, the document is exactly its bytes.
        EXPECT_EQ (std::strlen (r.data), static_cast<size_t> (r.size)) << r.name;
        // The strlen check means the byte after the data is zero and no earlier byte is. EXPECT_EQ
        // compares these char pointers by address, so the manager must return this very buffer.
        EXPECT_EQ (PresetManager::getFactoryPresetDocument (name), r.data) << r.name;

        // The framework writes exactly these bytes for the document it reads from them.
        const auto text = juce::String::fromUTF8 (r.data, r.size);
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr) << r.name;
        // A round trip that must be byte-for-byte: any change in layout, whitespace or quoting in
        // a document breaks it even if the values are the same.
        EXPECT_EQ (xml->toString(), text) << r.name;

        EXPECT_EQ (xml->getTagName(), IDs::DIREVEZUZU2v_PRESET.toString());
        EXPECT_EQ (xml->getStringAttribute ("version"), "0.5.39");
        EXPECT_EQ (xml->getStringAttribute ("currentPreset"), name);
        EXPECT_EQ (xml->getStringAttribute ("isDefaultPreset"), "1");
        EXPECT_EQ (xml->getStringAttribute ("sizeRatio"), "1.0");
        EXPECT_EQ (xml->getStringAttribute ("bypassToggle"), "0");
        EXPECT_EQ (xml->getStringAttribute ("levelsToggleA"), "0");
        EXPECT_EQ (xml->getStringAttribute ("levelsToggleB"), "1");

        // Attribute names are gathered by index so that their order is checked as well as their
        // presence.
        juce::StringArray attributeOrder;
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            attributeOrder.add (xml->getAttributeName (i));
        EXPECT_EQ (attributeOrder,
                   juce::StringArray ("version", "currentPreset", "currentPresetDirectory", "isDefaultPreset",
                                      "sizeRatio", "selectedTab", "bypassToggle", "levelsToggleA", "levelsToggleB"));

        // Sixteen PARAMs in the documents' order, each value written as the framework writes a number.
        juce::StringArray ids;
        // Every child must be a PARAM; its id goes into the list compared below.
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_EQ (child->getTagName(), "PARAM");
            ids.add (child->getStringAttribute ("id"));
            const auto valueText = child->getStringAttribute ("value");
            // The value text must come back unchanged after it is parsed as a float and written
            // out again as a double var.
            EXPECT_EQ (valueText, juce::var (static_cast<double> (valueText.getFloatValue())).toString()) << r.name;
        }
        // The ids must match documentParamOrder in order and in count, so a missing, extra or
        // moved PARAM fails.
        EXPECT_EQ (ids, documentParamOrder) << r.name;
    }

    // The table has seventeen .tprst rows: two for each of eight names and one for
    // default_-16LUFS.
    EXPECT_EQ (documents, 17);
}

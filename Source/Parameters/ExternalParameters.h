#pragma once

#include <JuceHeader.h>

#include <array>
#include <optional>

// The sixteen host parameters. The table index is a parameter's identity: it fixes the host's
// parameter order and the version hint (index + 1); the ID is its key everywhere else.

inline constexpr int numTvParams = 16;

enum TvParamType
{
    tvFloat = 0,
    tvBool = 2
};

inline const std::array<juce::String, numTvParams> tvParamIDs {
    "Drive", "Freeze Gate Threshold", "Density", "Detail", "Lows", "Highs", "Tolvarine Bass", "Gate to Zero",
    "LUFS Target", "LUFS Drive", "AES Loudness Mode", "60 second Window", "True Peak dBFS", "Master Out",
    "CODEC", "Mono Bass"
};

inline const std::array<juce::String, numTvParams> tvParamLabels {
    "DRIVE", "FREEZE", "DENSITY", "DETAIL", "LOWS", "HIGHS", "TOLVARINE BASS", "GATE TO ZERO",
    "LUFS TARGET", "SENSITIVITY", "LUFS DUAL MONO MODE", "LUFS MUSIC MODE", "TRUE PEAK dBFS", "MASTER OUT",
    "CODEC", "MONO BASS"
};

inline const std::array<juce::String, numTvParams> tvParamSuffix {
    "dB", "dB", "%", "%", "dB", "dB", "", "", "", " LU", "", "", "dB", "dB", "", ""
};

inline const std::array<juce::NormalisableRange<float>, numTvParams> tvParamRanges {
    juce::NormalisableRange<float> { 0.0f, 35.0f, 0.5f },
    juce::NormalisableRange<float> { -60.0f, 0.0f, 1.0f },
    juce::NormalisableRange<float> { 0.0f, 100.0f, 1.0f },
    juce::NormalisableRange<float> { 0.0f, 100.0f, 1.0f },
    juce::NormalisableRange<float> { -6.0f, 6.0f, 0.1f },
    juce::NormalisableRange<float> { -6.0f, 6.0f, 0.1f },
    juce::NormalisableRange<float> {},
    juce::NormalisableRange<float> {},
    juce::NormalisableRange<float> { -30.0f, -8.0f, 0.1f },
    juce::NormalisableRange<float> { -5.0f, 5.0f, 0.1f },
    juce::NormalisableRange<float> {},
    juce::NormalisableRange<float> {},
    juce::NormalisableRange<float> { -3.0f, 0.0f, 0.1f },
    juce::NormalisableRange<float> { -60.0f, 0.0f, 0.1f },
    juce::NormalisableRange<float> { 0.0f, 3.0f, 1.0f },
    juce::NormalisableRange<float> {}
};

inline constexpr std::array<float, numTvParams> tvParamDefaults {
    25.0f, -55.0f, 50.0f, 33.0f, 0.0f, 0.0f, 0.0f, 1.0f, -16.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f
};

inline constexpr std::array<int, numTvParams> tvParamType {
    tvFloat, tvFloat, tvFloat, tvFloat, tvFloat, tvFloat, tvBool, tvBool,
    tvFloat, tvFloat, tvBool, tvBool, tvFloat, tvFloat, tvFloat, tvBool
};

inline const std::array<juce::String, numTvParams> tvAccessibilityDescriptions {
    "Sets audio processing compression depth.",
    "Sets the Freeze Gate threshold.",
    "Sets the amount of processing thickness applied to program audio.",
    "Sets how deep the Tolvarine AI will dig to provide spectral consistency from source to source.",
    "Sets the overall amount of Low Frequency energy.",
    "Sets the overall amount of High Frequency energy.",
    "When engaged, Bass energy is treated by Tolvarine AI to provide punch and percussion detail in low frequency content.",
    "Gating behavior can be set to freeze when below threshold, or to a Gate to Zero style behavior.",
    "Allows users to define the LUFS target for intended applications.",
    "If the user wishes to have the LUFS leveler work harder , or less, this control allows for the adjustment of this trade-off.",
    "Toggles between AES / ITU mode and Dual Mono mode",
    "Toggles between 60 Sec. Integration and 30 Seconds Integration.",
    "1770 LUFS control can be set to conform to the specs of the target services.",
    "Sets the output master level.",
    "Changes the CODEC used in Tolvarine's processing.",
    "Processes low-end audio information in mono"
};

// Row indices by name, for the code that routes or reads a particular parameter.
namespace TvParam
{
enum Index
{
    drive = 0,
    freezeGateThreshold,
    density,
    detail,
    lows,
    highs,
    tolvarineBass,
    gateToZero,
    lufsTarget,
    lufsDrive,
    aesLoudnessMode,
    sixtySecondWindow,
    truePeak,
    masterOut,
    codec,
    monoBass
};
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Makes a stored parameter value safe to hand to the engine: a value that is not a finite number
// becomes the parameter's default, and every value is limited to the parameter's range.
float sanitiseParameterValue (int index, float value) noexcept;

// The table index of a parameter ID, or -1.
int findParameterIndex (const juce::String& paramID) noexcept;

// Reads a stored parameter value: numbers as they are, texts only when the whole text is a number.
std::optional<double> parseStoredNumber (const juce::var& stored);

// Repairs the PARAM children of a state or preset tree before it is handed to the parameter state:
// values that are not numbers or not finite become the default, values are limited to their range,
// and of several PARAM children with the same id only the last (the one the framework binds) stays.
// Returns the number of repairs made.
int sanitiseParameterChildren (juce::ValueTree& state);

// Gives every parameter that an incoming state or preset tree lacks (no PARAM child, or one without
// a value) a PARAM with the parameter's current value. Without it the framework would set such a
// parameter back to its default when the tree replaces the state.
void addMissingParameterValues (juce::ValueTree& incoming, juce::AudioProcessorValueTreeState& apvts);

// The identifiers of the state tree and its own properties.
namespace IDs
{
#define DZ_DECLARE_ID(name) inline const juce::Identifier name (#name);
DZ_DECLARE_ID (DIREVEZUZU2v_PRESET)
DZ_DECLARE_ID (version)
DZ_DECLARE_ID (currentPreset)
DZ_DECLARE_ID (currentPresetDirectory)
DZ_DECLARE_ID (isDefaultPreset)
DZ_DECLARE_ID (sizeRatio)
DZ_DECLARE_ID (selectedTab)
DZ_DECLARE_ID (bypassToggle)
DZ_DECLARE_ID (levelsToggleA)
DZ_DECLARE_ID (levelsToggleB)
#undef DZ_DECLARE_ID
} // namespace IDs

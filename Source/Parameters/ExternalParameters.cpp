/*
 * Builds the host parameters from the table rows and repairs stored parameter values before they
 * reach the parameter state. createParameterLayout turns each row into a float or bool parameter.
 * findParameterIndex maps an ID back to its row, and the repair functions use that row's range and
 * default. sanitiseParameterChildren fixes the values in a state or preset tree and drops
 * duplicate entries. addMissingParameterValues fills in absent values from the current parameters.
 */
#include "ExternalParameters.h"

#include <cmath>

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < numTvParams; ++i)
    {
        const auto index = static_cast<size_t> (i);
        // The version hint is the row number plus one, so Drive is version 1 and Mono Bass version
        // 16; the ID also serves as the display name.
        const juce::ParameterID id { tvParamIDs[index], i + 1 };

        switch (tvParamType[index])
        {
            case tvFloat:
                layout.add (std::make_unique<juce::AudioParameterFloat> (id, tvParamIDs[index], tvParamRanges[index],
                                                                         tvParamDefaults[index]));
                break;
            case tvBool:
                // A bool row starts on when its default is non-zero: Gate to Zero (default 1)
                // starts on, Mono Bass starts off.
                layout.add (std::make_unique<juce::AudioParameterBool> (id, tvParamIDs[index],
                                                                        tvParamDefaults[index] != 0.0f));
                break;
            default:
                break;
        }
    }

    return layout;
}

float sanitiseParameterValue (int index, float value) noexcept
{
    // An index outside the table has no range to apply, so the value passes through untouched.
    if (index < 0 || index >= numTvParams)
        return value;

    const auto row = static_cast<size_t> (index);

    if (! std::isfinite (value))
        value = tvParamDefaults[row];

    const auto& range = tvParamRanges[row];
    // For example, Drive at 50 becomes 35 and a NaN Drive becomes its default of 25; bool rows use
    // the default range of 0 to 1.
    return juce::jlimit (range.start, range.end, value);
}

int findParameterIndex (const juce::String& paramID) noexcept
{
    for (int i = 0; i < numTvParams; ++i)
        if (tvParamIDs[static_cast<size_t> (i)] == paramID)
            return i;

    return -1;
}

std::optional<double> parseStoredNumber (const juce::var& stored)
{
    // A bool reads as 1 or 0.
    if (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool())
        return static_cast<double> (stored);

    if (! stored.isString())
        return std::nullopt;

    const auto text = stored.toString().trim();

    if (text.isEmpty())
        return std::nullopt;

    auto cursor = text.getCharPointer();
    // readDoubleValue moves the cursor past the characters it used, so the check below sees only
    // what follows the number; after the trim, " 12 " reads as 12.
    const auto number = juce::CharacterFunctions::readDoubleValue (cursor);

    // Anything left over ("12abc", "abc") means the text was not a number.
    if (! cursor.isEmpty())
        return std::nullopt;

    return number;
}

int sanitiseParameterChildren (juce::ValueTree& state)
{
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    int repairs = 0;
    std::array<int, numTvParams> lastChildOfParam;
    lastChildOfParam.fill (-1);

    for (int c = 0; c < state.getNumChildren(); ++c)
    {
        auto child = state.getChild (c);

        if (! child.hasType (paramType))
            continue;

        const auto index = findParameterIndex (child.getProperty (idKey).toString());

        if (index < 0)
            continue;

        // This is recorded before the value check, so a duplicate without a value still counts as
        // the last one.
        lastChildOfParam[static_cast<size_t> (index)] = c;

        // A child without a value is left as it is here; addMissingParameterValues gives such
        // children one.
        if (! child.hasProperty (valueKey))
            continue;

        const auto row = static_cast<size_t> (index);
        const auto parsed = parseStoredNumber (child.getProperty (valueKey));
        auto wanted = (parsed && std::isfinite (*parsed)) ? *parsed : static_cast<double> (tvParamDefaults[row]);
        wanted = juce::jlimit (static_cast<double> (tvParamRanges[row].start),
                               static_cast<double> (tvParamRanges[row].end), wanted);

        // Only an unreadable or changed value is rewritten: for Drive, the text "12" parses to 12
        // and stays as text, while "40" becomes 35 and "abc" becomes 25.
        if (! parsed || wanted != *parsed)
        {
            child.setProperty (valueKey, wanted, nullptr);
            ++repairs;
        }
    }

    // The framework binds a parameter to the last PARAM child with its id; earlier duplicates
    // would only linger in the saved state, so they go.
    for (int c = state.getNumChildren(); --c >= 0;)
    {
        auto child = state.getChild (c);

        if (! child.hasType (paramType))
            continue;

        const auto index = findParameterIndex (child.getProperty (idKey).toString());

        // Walking backwards keeps the indices in lastChildOfParam valid, because removing child c
        // shifts only children that were already visited.
        if (index >= 0 && lastChildOfParam[static_cast<size_t> (index)] != c)
        {
            state.removeChild (c, nullptr);
            ++repairs;
        }
    }

    return repairs;
}

void addMissingParameterValues (juce::ValueTree& incoming, juce::AudioProcessorValueTreeState& apvts)
{
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    for (int i = 0; i < numTvParams; ++i)
    {
        const auto& id = tvParamIDs[static_cast<size_t> (i)];
        auto* raw = apvts.getRawParameterValue (id);

        if (raw == nullptr)
            continue;

        // The child is found by its id property alone; when no child has it, a new PARAM is
        // appended.
        auto child = incoming.getChildWithProperty (idKey, id);

        if (! child.isValid())
        {
            child = juce::ValueTree (paramType);
            child.setProperty (idKey, id, nullptr);
            incoming.appendChild (child, nullptr);
        }

        if (! child.hasProperty (valueKey))
            child.setProperty (valueKey, raw->load(), nullptr);
    }
}

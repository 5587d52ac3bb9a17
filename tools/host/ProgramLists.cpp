/*
 * Reads the plug-in's program lists through the VST 3 unit information interface of its component,
 * and turns each list's id, name and program names into ProgramList records. SDK text fields are
 * fixed-size UTF-16 arrays, which textOf converts without reading past their end.
 */
#include "ProgramLists.h"

#include "HostError.h"
#include "Vst3Interfaces.h"

#include <pluginterfaces/vst/ivstunits.h>

namespace dzhost
{
namespace
{
const Steinberg::TUID unitInfoIid = INLINE_UID (0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

// A text field of the SDK's records, which need not be terminated when full.
juce::String textOf (const Steinberg::Vst::String128& field)
{
    // This is the field's capacity in characters, which is 128 for String128. Copying stops there
    // or at the first zero, whichever comes first.
    constexpr auto size = sizeof (Steinberg::Vst::String128) / sizeof (Steinberg::Vst::TChar);
    juce::Array<juce::CharPointer_UTF16::CharType> text;

    for (size_t i = 0; i < size && field[i] != 0; ++i)
        text.add (static_cast<juce::CharPointer_UTF16::CharType> (field[i]));

    // The terminator is added here because a full field carries none of its own.
    text.add (0);
    return juce::String (juce::CharPointer_UTF16 (text.getRawDataPointer()));
}
} // namespace

std::vector<ProgramList> readProgramLists (juce::AudioPluginInstance& instance)
{
    auto* component = componentOf (instance);

    if (component == nullptr)
        throw HostError ("the plug-in instance has no VST 3 component");

    const auto unitInfo = queryInterface<Steinberg::Vst::IUnitInfo> (*component, unitInfoIid);

    // A plug-in without unit information simply has no program lists; this is not an error.
    if (unitInfo.object == nullptr)
        return {};

    std::vector<ProgramList> lists;
    const auto count = unitInfo->getProgramListCount();

    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        Steinberg::Vst::ProgramListInfo info {};

        // A list the plug-in cannot describe fails the whole read, unlike an unnamed program
        // below.
        if (unitInfo->getProgramListInfo (i, info) != Steinberg::kResultOk)
            throw HostError ("the plug-in has no information on program list " + juce::String (i));

        ProgramList list;
        list.id = info.id;
        list.name = textOf (info.name);

        for (Steinberg::int32 p = 0; p < info.programCount; ++p)
        {
            Steinberg::Vst::String128 name {};

            // A program the plug-in cannot name is listed without a name, as a host would show it.
            if (unitInfo->getProgramName (info.id, p, name) != Steinberg::kResultOk)
                name[0] = 0;

            list.programs.push_back (textOf (name));
        }

        lists.push_back (std::move (list));
    }

    return lists;
}
} // namespace dzhost

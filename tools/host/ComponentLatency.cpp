/*
 * Reads a loaded VST 3 instance's current latency by asking its component for the audio processor
 * interface directly, giving nothing when the instance has no component or the component offers no
 * such interface.
 */
#include "ComponentLatency.h"

#include "Vst3Interfaces.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

namespace dzhost
{
namespace
{
const Steinberg::TUID audioProcessorIid = INLINE_UID (0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
} // namespace

std::optional<int> readReportedLatency (juce::AudioPluginInstance& instance)
{
    auto* component = componentOf (instance);

    if (component == nullptr)
        return std::nullopt;

    const auto processor = queryInterface<Steinberg::Vst::IAudioProcessor> (*component, audioProcessorIid);

    if (processor.object == nullptr)
        return std::nullopt;

    // The interface's sample count is cast to int.
    return static_cast<int> (processor->getLatencySamples());
}
} // namespace dzhost

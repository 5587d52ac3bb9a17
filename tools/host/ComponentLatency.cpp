#include "ComponentLatency.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <memory>

namespace dzhost
{
namespace
{
// The interface ID of the audio processor, spelled out so that this file needs none of the SDK's
// compiled sources.
const Steinberg::TUID audioProcessorIid = INLINE_UID (0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
} // namespace

std::optional<int> readReportedLatency (juce::AudioPluginInstance& instance)
{
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;

        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;

    instance.getExtensions (visitor);

    if (visitor.component == nullptr)
        return std::nullopt;

    Steinberg::Vst::IAudioProcessor* queried = nullptr;

    if (visitor.component->queryInterface (audioProcessorIid, reinterpret_cast<void**> (&queried)) != Steinberg::kResultOk
        || queried == nullptr)
        return std::nullopt;

    // The query handed over one reference; it is given back on every path out.
    const auto release = [] (Steinberg::Vst::IAudioProcessor* p) { p->release(); };
    const std::unique_ptr<Steinberg::Vst::IAudioProcessor, decltype (release)> processor (queried, release);

    return static_cast<int> (processor->getLatencySamples());
}
} // namespace dzhost

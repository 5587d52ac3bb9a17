/*
 * Finds the VST 3 IComponent behind a JUCE-hosted plug-in instance by visiting its extensions; for
 * an instance that is not a VST 3 client the pointer stays null.
 */
#include "Vst3Interfaces.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace dzhost
{
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;

        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;

    instance.getExtensions (visitor);
    return visitor.component;
}
} // namespace dzhost

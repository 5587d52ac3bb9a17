#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <utility>

namespace juce
{
class AudioPluginInstance;
}

namespace dzhost
{
// Holds one reference to an interface of a plug-in's object and gives it back when it goes.
template <typename Interface>
struct InterfaceReference
{
    Interface* object = nullptr;

    InterfaceReference() = default;
    explicit InterfaceReference (Interface* o) : object (o) {}
    InterfaceReference (InterfaceReference&& other) noexcept : object (std::exchange (other.object, nullptr)) {}
    InterfaceReference (const InterfaceReference&) = delete;
    InterfaceReference& operator= (const InterfaceReference&) = delete;
    ~InterfaceReference() { reset(); }

    void reset()
    {
        if (object != nullptr)
            object->release();

        object = nullptr;
    }

    Interface* operator->() const { return object; }
};

// Asks an object for another of its interfaces (by the interface's ID, spelled out where it is
// needed, so that the tool needs none of the SDK's compiled sources); holds nothing when the
// object offers no such interface.
template <typename Interface>
InterfaceReference<Interface> queryInterface (Steinberg::FUnknown& object, const Steinberg::TUID iid)
{
    Interface* queried = nullptr;

    if (object.queryInterface (iid, reinterpret_cast<void**> (&queried)) != Steinberg::kResultOk)
        queried = nullptr;

    return InterfaceReference<Interface> (queried);
}

// The VST 3 component behind an instance of the framework's hosting (which keeps the reference);
// nullptr when the instance is no VST 3 plug-in.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance);
} // namespace dzhost

#pragma once

#include "Vst3Interfaces.h"

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <vector>

namespace dzhost
{
// One entry of a VST 3 module's class factory, as its factory reports it.
struct FactoryClass
{
    juce::String classId; // the 16 bytes of the class ID as 32 upper-case hex digits, in memory order
    juce::String category; // e.g. "Audio Module Class"
    juce::String name;
    int cardinality = 0;
    bool hasExtendedInfo = false; // the fields below come from the factory's second interface
    juce::String subCategories;
    juce::String vendor;
    juce::String version;
    juce::String sdkVersion;
    juce::uint32 classFlags = 0;
};

struct FactoryInfo
{
    juce::File moduleFile;
    juce::String vendor;
    juce::String url;
    juce::String email;
    juce::int32 flags = 0;
    std::vector<FactoryClass> classes;
};

// The shared library inside a bundle (Contents/x86_64-linux/NAME.so); throws HostError when absent.
juce::File findModuleBinary (const juce::File& bundle);

// A bundle's module loaded as a host loads it: the library opened, its entry point called, its class
// factory taken. When it goes, it gives the factory back, calls the exit point and closes the
// library. The constructor throws HostError when any step fails, leaving nothing open.
class LoadedModule
{
public:
    explicit LoadedModule (const juce::File& bundle);
    ~LoadedModule();

    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    const juce::File& file() const { return moduleFile; }
    Steinberg::IPluginFactory& factory() const { return *pluginFactory.object; }

private:
    juce::File moduleFile;
    void* library = nullptr;
    bool (*exitFunction)() = nullptr;
    InterfaceReference<Steinberg::IPluginFactory> pluginFactory;

    void close();
};

// Opens the bundle's module as a host scanner does (entry point, factory, class list, exit point,
// close) and returns what its factory declares. Throws HostError when any step fails.
FactoryInfo readFactory (const juce::File& bundle);
} // namespace dzhost

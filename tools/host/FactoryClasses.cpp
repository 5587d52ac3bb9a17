#include "FactoryClasses.h"

#include "HostError.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

namespace dzhost
{
namespace
{
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*) ();

// The interface ID of the factory's second version, spelled out so that this file needs none of
// the SDK's compiled sources.
const Steinberg::TUID pluginFactory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

juce::String hexOfClassId (const Steinberg::TUID cid)
{
    return juce::String::toHexString (cid, static_cast<int> (sizeof (Steinberg::TUID)), 0).toUpperCase();
}

// Fixed-size text fields of the SDK's records need not be terminated when full.
template <size_t size>
juce::String textOf (const Steinberg::char8 (&field)[size])
{
    size_t length = 0;

    while (length < size && field[length] != 0)
        ++length;

    return juce::String::fromUTF8 (field, static_cast<int> (length));
}

// Closes the library on every path out of readFactory.
struct LibraryHandle
{
    void* handle = nullptr;

    ~LibraryHandle()
    {
        if (handle != nullptr)
            dlclose (handle);
    }
};

// Balances the module's entry call on every path out of readFactory.
struct ModuleSession
{
    ModuleExitFunction exitFunction = nullptr;

    ~ModuleSession()
    {
        if (exitFunction != nullptr)
            exitFunction();
    }
};

// Holds one reference to an interface of the module and gives it back.
template <typename Interface>
struct InterfaceReference
{
    Interface* object = nullptr;

    InterfaceReference() = default;
    explicit InterfaceReference (Interface* o) : object (o) {}
    InterfaceReference (const InterfaceReference&) = delete;
    InterfaceReference& operator= (const InterfaceReference&) = delete;

    ~InterfaceReference()
    {
        if (object != nullptr)
            object->release();
    }
};

void* symbol (void* library, const char* name, const juce::File& module)
{
    if (auto* address = dlsym (library, name))
        return address;

    throw HostError ("the module " + module.getFullPathName() + " does not export " + name);
}
} // namespace

juce::File findModuleBinary (const juce::File& bundle)
{
    if (! bundle.isDirectory())
        throw HostError ("no VST 3 bundle at " + bundle.getFullPathName());

    const auto binaries = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux");
    const auto expected = binaries.getChildFile (bundle.getFileNameWithoutExtension() + ".so");

    if (expected.existsAsFile())
        return expected;

    const auto found = binaries.findChildFiles (juce::File::findFiles, false, "*.so");

    if (found.size() == 1)
        return found.getFirst();

    throw HostError ("the bundle " + bundle.getFullPathName() + " holds no x86_64-linux module");
}

FactoryInfo readFactory (const juce::File& bundle)
{
    FactoryInfo info;
    info.moduleFile = findModuleBinary (bundle);

    LibraryHandle library;
    library.handle = dlopen (info.moduleFile.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (library.handle == nullptr)
    {
        const auto* reason = dlerror();
        throw HostError ("cannot load " + info.moduleFile.getFullPathName() + ": "
                         + (reason != nullptr ? reason : "unknown reason"));
    }

    auto entry = reinterpret_cast<ModuleEntryFunction> (symbol (library.handle, "ModuleEntry", info.moduleFile));
    auto exit = reinterpret_cast<ModuleExitFunction> (symbol (library.handle, "ModuleExit", info.moduleFile));
    auto getFactory =
        reinterpret_cast<GetFactoryFunction> (symbol (library.handle, "GetPluginFactory", info.moduleFile));

    if (! entry (library.handle))
        throw HostError ("the module's entry point failed");

    ModuleSession session { exit };
    InterfaceReference<Steinberg::IPluginFactory> factory { getFactory() };

    if (factory.object == nullptr)
        throw HostError ("the module returned no class factory");

    Steinberg::PFactoryInfo factoryInfo {};

    if (factory.object->getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
    {
        info.vendor = textOf (factoryInfo.vendor);
        info.url = textOf (factoryInfo.url);
        info.email = textOf (factoryInfo.email);
        info.flags = factoryInfo.flags;
    }

    InterfaceReference<Steinberg::IPluginFactory2> factory2;

    if (factory.object->queryInterface (pluginFactory2Iid, reinterpret_cast<void**> (&factory2.object))
        != Steinberg::kResultOk)
        factory2.object = nullptr;

    const auto count = factory.object->countClasses();

    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        FactoryClass entryInfo;
        Steinberg::PClassInfo2 extended {};

        if (factory2.object != nullptr && factory2.object->getClassInfo2 (i, &extended) == Steinberg::kResultOk)
        {
            entryInfo.classId = hexOfClassId (extended.cid);
            entryInfo.category = textOf (extended.category);
            entryInfo.name = textOf (extended.name);
            entryInfo.cardinality = extended.cardinality;
            entryInfo.hasExtendedInfo = true;
            entryInfo.subCategories = textOf (extended.subCategories);
            entryInfo.vendor = textOf (extended.vendor);
            entryInfo.version = textOf (extended.version);
            entryInfo.sdkVersion = textOf (extended.sdkVersion);
            entryInfo.classFlags = extended.classFlags;
        }
        else
        {
            Steinberg::PClassInfo basic {};

            if (factory.object->getClassInfo (i, &basic) != Steinberg::kResultOk)
                throw HostError ("the factory has no information on class " + juce::String (i));

            entryInfo.classId = hexOfClassId (basic.cid);
            entryInfo.category = textOf (basic.category);
            entryInfo.name = textOf (basic.name);
            entryInfo.cardinality = basic.cardinality;
        }

        info.classes.push_back (entryInfo);
    }

    return info;
}
} // namespace dzhost

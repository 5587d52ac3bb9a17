/*
 * Finds the Linux shared library inside a VST 3 bundle, loads it as a host does and reads what its
 * class factory declares. LoadedModule opens the library, calls ModuleEntry and takes the factory
 * from GetPluginFactory. When it is destroyed, or when any of those steps fails during
 * construction, it releases the factory, calls ModuleExit and closes the library, in that order.
 * readFactory keeps one LoadedModule alive for its whole run. It copies the factory's vendor
 * record, then reads each class through the second factory interface where the module offers it,
 * and falls back to the basic record for that class otherwise.
 */
#include "FactoryClasses.h"

#include "HostError.h"
#include "Vst3Interfaces.h"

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

// The group size of 0 writes the 16 bytes with no separators, giving 32 hex digits in memory
// order; upper-casing them lets IDs be compared as text.
juce::String hexOfClassId (const Steinberg::TUID cid)
{
    return juce::String::toHexString (cid, static_cast<int> (sizeof (Steinberg::TUID)), 0).toUpperCase();
}

// Fixed-size text fields of the SDK's records need not be terminated when full.
template <size_t size>
juce::String textOf (const Steinberg::char8 (&field)[size])
{
    size_t length = 0;

    // The loop stops at the first zero byte or at the end of the array, whichever comes first, so
    // a field filled to its last byte is never read past its size.
    while (length < size && field[length] != 0)
        ++length;

    return juce::String::fromUTF8 (field, static_cast<int> (length));
}

// A missing export becomes a HostError that names the module and the symbol, rather than a null
// pointer the caller would go on to call.
void* symbol (void* library, const char* name, const juce::File& module)
{
    if (auto* address = dlsym (library, name))
        return address;

    throw HostError ("the module " + module.getFullPathName() + " does not export " + name);
}
} // namespace

// For "Foo.vst3" the expected file is Contents/x86_64-linux/Foo.so; failing that, the directory's
// only .so (searched non-recursively) is taken, and none or several throw.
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

LoadedModule::LoadedModule (const juce::File& bundle) : moduleFile (findModuleBinary (bundle))
{
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here and not at a
    // later call; RTLD_LOCAL keeps the module's symbols out of other libraries' lookups.
    library = dlopen (moduleFile.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        const auto* reason = dlerror();
        throw HostError ("cannot load " + moduleFile.getFullPathName() + ": "
                         + (reason != nullptr ? reason : "unknown reason"));
    }

    // From here the library is open, so any throw goes through close() before it is rethrown, and
    // the constructor leaves nothing loaded.
    try
    {
        auto entry = reinterpret_cast<ModuleEntryFunction> (symbol (library, "ModuleEntry", moduleFile));
        auto exit = reinterpret_cast<ModuleExitFunction> (symbol (library, "ModuleExit", moduleFile));
        auto getFactory = reinterpret_cast<GetFactoryFunction> (symbol (library, "GetPluginFactory", moduleFile));

        if (! entry (library))
            throw HostError ("the module's entry point failed");

        // The exit point is stored only after ModuleEntry succeeds, so close() calls ModuleExit
        // only for a module whose entry point succeeded.
        exitFunction = exit;
        pluginFactory.object = getFactory();

        if (pluginFactory.object == nullptr)
            throw HostError ("the module returned no class factory");
    }
    catch (...)
    {
        close();
        throw;
    }
}

LoadedModule::~LoadedModule() { close(); }

void LoadedModule::close()
{
    // The factory is released first, while the library's code is still mapped, then ModuleExit
    // runs, then the library is closed; nulling each field makes a second call do nothing.
    pluginFactory.reset();

    if (exitFunction != nullptr)
        exitFunction();

    exitFunction = nullptr;

    if (library != nullptr)
        dlclose (library);

    library = nullptr;
}

FactoryInfo readFactory (const juce::File& bundle)
{
    // The module stays loaded until the function returns, so the factory reference and every call
    // on it stay valid; only copied strings and numbers leave in info.
    const LoadedModule module (bundle);
    auto& factory = module.factory();

    FactoryInfo info;
    info.moduleFile = module.file();

    Steinberg::PFactoryInfo factoryInfo {};

    // The factory record is optional: if the call fails, the vendor, url, email and flags keep
    // their empty or zero values.
    if (factory.getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
    {
        info.vendor = textOf (factoryInfo.vendor);
        info.url = textOf (factoryInfo.url);
        info.email = textOf (factoryInfo.email);
        info.flags = factoryInfo.flags;
    }

    const auto factory2 = queryInterface<Steinberg::IPluginFactory2> (factory, pluginFactory2Iid);

    const auto count = factory.countClasses();

    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        FactoryClass entryInfo;
        Steinberg::PClassInfo2 extended {};

        // Each class is read from the extended record when the second interface exists and answers
        // for that index; otherwise the basic record must answer or the scan throws, and
        // hasExtendedInfo stays false with the extended fields left empty.
        if (factory2.object != nullptr && factory2->getClassInfo2 (i, &extended) == Steinberg::kResultOk)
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

            if (factory.getClassInfo (i, &basic) != Steinberg::kResultOk)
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

/*
 * Opens the plug-in's editor through the raw VST 3 interfaces and checks how its view takes a size
 * forced on it with onSize. BareInstance loads the module, creates and initialises the component
 * and its controller, and connects their connection points. OpenView makes the controller's view
 * and attaches it to the X11 window of a Frame; the Frame hands the plug-in the RunLoop and
 * carries out any resize the view asks for. runViewSize opens a view and photographs it, forces
 * the requested size, waits with drawnPicture until the new picture settles, and optionally clicks
 * a tab. It then closes and reopens the view and prints the sizes and stored state as JSON, with
 * state read back each time through the component's getState.
 */
#include "ViewSize.h"

#include "FactoryClasses.h"
#include "HostError.h"
#include "Json.h"
#include "OnScreen.h"
#include "StateBlob.h"
#include "XScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace dzhost
{
namespace
{
using namespace Steinberg;

// The SDK's interfaces have no virtual destructors, by design: their objects are never deleted
// through them (these ones are never deleted through any pointer).
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

constexpr int windowX = 20;
constexpr int windowY = 20;

// A TUID is a fixed 16-byte array, so identity is a byte-wise comparison over the whole array.
bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The host's objects live on the stack of the command and outlive every use the plug-in makes of
// them, so their reference counts need not free anything.
#define DZ_HOST_OBJECT_REFCOUNT                       \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

//==============================================================================
// A stream into memory, for the component's state.
class MemoryStream final : public IBStream
{
public:
    // The bytes written so far; reads are served from here, and its size marks the end for
    // kIBSeekEnd.
    juce::MemoryBlock data;

    // Answers only for FUnknown and IBStream, handing out this same object with no count taken.
    tresult PLUGIN_API queryInterface (const TUID queried, void** object) override
    {
        if (sameId (queried, FUnknown_iid) || sameId (queried, IBStream_iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    DZ_HOST_OBJECT_REFCOUNT

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Reads take what lies between the position and the end, never more: with 10 bytes held,
        // position 8 and 5 asked, count is 2; a position past the end or a negative request gives
        // 0 and still reports success.
        const auto available = (int64) data.getSize() - position;
        const auto count = (int32) juce::jlimit ((int64) 0, available, (int64) juce::jmax (0, numBytes));

        if (count > 0)
            std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;

        // Writing past the end grows the block and zero-fills any gap left by an earlier seek
        // beyond it, so those bytes read back as zeros.
        if ((size_t) position + (size_t) numBytes > data.getSize())
            data.setSize ((size_t) position + (size_t) numBytes, true);

        std::memcpy (static_cast<char*> (data.getData()) + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Unknown modes count from the start; the position is clamped at 0 but may lie past the
        // end, which later reads treat as empty.
        const auto base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? (int64) data.getSize() : (int64) 0;
        position = juce::jmax ((int64) 0, base + pos);

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return kResultOk;
    }

private:
    // The one cursor shared by read, write, seek and tell, in bytes from the start.
    int64 position = 0;
};

//==============================================================================
// The host's run loop as the plug-in sees it on Linux: its file descriptors are watched by the
// framework's event loop of this program, and its timers are this program's timers.
class RunLoop final : public Linux::IRunLoop
{
public:
    // Descriptors the plug-in left registered are taken off the framework's event loop here.
    ~RunLoop()
    {
        for (const auto& [fd, handler] : handlers)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** object) override
    {
        if (sameId (queried, FUnknown_iid) || sameId (queried, Linux::IRunLoop_iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    DZ_HOST_OBJECT_REFCOUNT

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        // The map is keyed by descriptor, so registering one again replaces its handler in the
        // map; this map is what unregisterEventHandler and the destructor walk.
        handlers[fd] = handler;
        juce::LinuxEventLoop::registerFdCallback (fd, [handler] (int ready) { handler->onFDIsSet (ready); });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // One handler may watch several descriptors, so every entry naming it is removed, not just
        // the first.
        for (auto it = handlers.begin(); it != handlers.end();)
        {
            if (it->second == handler)
            {
                juce::LinuxEventLoop::unregisterFdCallback (it->first);
                it = handlers.erase (it);
            }
            else
            {
                ++it;
            }
        }

        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        auto timer = std::make_unique<HandlerTimer> (handler);
        // Intervals are held to 1 ms to 60 s: 0 becomes 1 and 100000 becomes 60000.
        timer->startTimer ((int) juce::jlimit ((Linux::TimerInterval) 1, (Linux::TimerInterval) 60000, milliseconds));
        timers.push_back (std::move (timer));
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        // Every timer of that handler is dropped; destroying a juce::Timer stops it, so onTimer is
        // not called again for them.
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const auto& timer) { return timer->handler == handler; }),
                      timers.end());
        return kResultOk;
    }

private:
    // Forwards each tick of a juce::Timer, which fires on the message thread, to the plug-in's
    // handler.
    struct HandlerTimer final : juce::Timer
    {
        explicit HandlerTimer (Linux::ITimerHandler* h) : handler (h) {}
        void timerCallback() override { handler->onTimer(); }
        Linux::ITimerHandler* handler;
    };

    std::map<Linux::FileDescriptor, Linux::IEventHandler*> handlers;
    std::vector<std::unique_ptr<HandlerTimer>> timers;
};

//==============================================================================
// The host's window around the view. When the view asks for a size, the window takes it and the
// view is told with onSize, as the interface asks of a host.
class Frame final : public IPlugFrame
{
public:
    // The window is put on the desktop and shown at once, so it has a native peer before any view
    // is attached to it.
    explicit Frame (RunLoop& loop) : runLoop (loop)
    {
        window.setOpaque (true);
        window.addToDesktop (0);
        window.setTopLeftPosition (windowX, windowY);
        window.setVisible (true);
    }

    ~Frame() { window.removeFromDesktop(); }

    tresult PLUGIN_API queryInterface (const TUID queried, void** object) override
    {
        if (sameId (queried, FUnknown_iid) || sameId (queried, IPlugFrame_iid))
        {
            *object = this;
            return kResultOk;
        }

        // A Linux view finds the host's run loop through its frame, so the frame passes out the
        // RunLoop it was built with.
        if (sameId (queried, Linux::IRunLoop_iid))
        {
            *object = &runLoop;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    DZ_HOST_OBJECT_REFCOUNT

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;

        // Counted first, so runViewSize can tell how many sizes the view asked for after a forced
        // onSize.
        ++resizeRequests;
        window.setSize (newSize->getWidth(), newSize->getHeight());

        // The view's onSize may ask for a size again; the guard lets that nested request resize
        // the window but not call onSize a second time, so the recursion ends after one level.
        if (! inResize)
        {
            const juce::ScopedValueSetter<bool> guard (inResize, true);
            view->onSize (newSize);
        }

        return kResultTrue;
    }

    // Null until the window has a peer, which the constructor's addToDesktop provides.
    void* nativeWindow() const { return window.getPeer() != nullptr ? window.getPeer()->getNativeHandle() : nullptr; }
    juce::Component& host() { return window; }

    int resizeRequests = 0;

private:
    struct Window final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    RunLoop& runLoop;
    Window window;
    bool inResize = false;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

//==============================================================================
void check (tresult result, const juce::String& what)
{
    // Both success codes pass; any other result throws with the step named and the code in
    // brackets, as in "attaching the view failed (code)".
    if (result != kResultOk && result != kResultTrue)
        throw HostError (what + " failed (" + juce::String ((int) result) + ")");
}

// The plug-in's module, its component and controller, connected as a host connects them.
class BareInstance
{
public:
    explicit BareInstance (const juce::File& bundle) : module (bundle)
    {
        auto& factory = module.factory();

        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info {};

            // The component comes from the factory's class in the audio module category; component
            // and controller are both initialised with no host context.
            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, "Audio Module Class") == 0)
                check (factory.createInstance (info.cid, Vst::IComponent_iid,
                                               reinterpret_cast<void**> (&component.object)),
                       "creating the component");
        }

        if (component.object == nullptr)
            throw HostError ("the module has no audio component");

        check (component->initialize (nullptr), "initialising the component");

        // The controller's class is asked of the component, not looked up in the factory's list.
        TUID controllerId {};
        check (component->getControllerClassId (controllerId), "asking for the controller's class");
        check (factory.createInstance (controllerId, Vst::IEditController_iid,
                                       reinterpret_cast<void**> (&controller.object)),
               "creating the controller");
        check (controller->initialize (nullptr), "initialising the controller");

        check (component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint.object)),
               "the component's connection point");
        check (
            controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint.object)),
            "the controller's connection point");
        // Each side is connected to the other, so component and controller can send each other
        // messages as they would under a host.
        componentPoint->connect (controllerPoint.object);
        controllerPoint->connect (componentPoint.object);
    }

    // Teardown runs in reverse: disconnect, drop the connection points, terminate the controller
    // before the component, then release both.
    ~BareInstance()
    {
        if (componentPoint.object != nullptr && controllerPoint.object != nullptr)
        {
            componentPoint->disconnect (controllerPoint.object);
            controllerPoint->disconnect (componentPoint.object);
        }

        componentPoint.reset();
        controllerPoint.reset();

        if (controller.object != nullptr)
            controller->terminate();

        if (component.object != nullptr)
            component->terminate();

        controller.reset();
        component.reset();
    }

    // Each call asks the controller for a new editor view.
    IPlugView* createView() { return controller->createView (Vst::ViewType::kEditor); }

    // A property of the state tree, from the state the component gives a host.
    juce::String stateProperty (const char* name)
    {
        // The state is taken straight from the component, as a host would save it, so each call
        // sees what the plug-in has stored at that moment.
        MemoryStream stream;
        check (component->getState (&stream), "reading the component's state");
        const auto parts = readXmlStateBlob (stream.data);
        // A state not in the binary XML form, or XML that does not parse, ends in the throw below;
        // an attribute that is absent reads as an empty string.
        const auto xml = parts ? juce::parseXML (parts->xml) : nullptr;

        if (xml == nullptr)
            throw HostError ("the plug-in's state is not the XML state it should be");

        return xml->getStringAttribute (name);
    }

private:
    LoadedModule module;
    InterfaceReference<Vst::IComponent> component;
    InterfaceReference<Vst::IEditController> controller;
    InterfaceReference<Vst::IConnectionPoint> componentPoint;
    InterfaceReference<Vst::IConnectionPoint> controllerPoint;
};

// One open view in the frame's window; closing removes it before the window goes.
class OpenView
{
public:
    OpenView (BareInstance& instance, Frame& frameToUse) : frame (frameToUse)
    {
        // A fresh view per OpenView, so a second one on the same instance shows what the
        // controller kept between views.
        view.object = instance.createView();

        if (view.object == nullptr)
            throw HostError ("the plug-in made no editor view");

        // The steps follow a host's order: check X11 support, give the frame, read the view's size
        // and size the window to it, and only then attach to the native window.
        check (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), "the view on X11");
        check (view->setFrame (&frame), "giving the view its frame");

        ViewRect rect;
        check (view->getSize (&rect), "asking the view's size");
        frame.host().setSize (rect.getWidth(), rect.getHeight());
        check (view->attached (frame.nativeWindow(), kPlatformTypeX11EmbedWindowID), "attaching the view");
        // Set only once attaching succeeded, so the destructor calls removed only on a view that
        // was attached.
        attached = true;
    }

    // removed comes before the frame is cleared, and both happen while the Frame's window still
    // exists.
    ~OpenView()
    {
        if (attached)
            view->removed();

        if (view.object != nullptr)
            view->setFrame (nullptr);
    }

    // Asks the view itself, so the result is what the view reports rather than what the window was
    // set to.
    juce::Rectangle<int> size()
    {
        ViewRect rect;
        check (view->getSize (&rect), "asking the view's size");
        return { rect.getWidth(), rect.getHeight() };
    }

    // What a host does when the user drags its window: the window takes the size and the view
    // is told, with no question asked first.
    void setSizeWithoutAsking (int width, int height)
    {
        // The window changes first, so the view is already inside a window of the new size when
        // onSize reaches it.
        frame.host().setSize (width, height);
        ViewRect rect (0, 0, width, height);
        check (view->onSize (&rect), "onSize");
    }

private:
    Frame& frame;
    InterfaceReference<IPlugView> view;
    bool attached = false;
};

// Waits until the view has drawn itself at its new size and its picture has stopped changing
// between two looks, or fails after twenty seconds. Drawn at the new size: no pixel is left in the
// host window's black (the editor's palette has no black), and, when the size changed, the picture
// is no longer what the view showed before, cut to the new size (a view that shrinks keeps its
// old pixels until it repaints).
xscreen::Pixels drawnPicture (const xscreen::Area& area, const xscreen::Pixels& before)
{
    // Only the colour bits count: the alpha byte is masked off, so any pixel with zero red, green
    // and blue is black.
    const auto black = [] (std::uint32_t pixel) { return (pixel & 0xffffffu) == 0; };

    const auto showsNothingNew = [&] (const xscreen::Pixels& pixels)
    {
        // When the size did not change there is no stale crop to look for, so this test passes.
        if (pixels.width == before.width && pixels.height == before.height)
            return false;

        for (int y = 0; y < pixels.height; ++y)
        {
            for (int x = 0; x < pixels.width; ++x)
            {
                // Positions outside the old picture compare against opaque black; for a view
                // shrunk from 400x300 to 300x200, the test holds only if every pixel equals the
                // old picture's top-left 300x200.
                const auto old =
                    x < before.width && y < before.height ? before.argb[(size_t) (y * before.width + x)] : 0xff000000u;

                if (pixels.argb[(size_t) (y * pixels.width + x)] != old)
                    return false;
            }
        }

        return true;
    };

    // A first grab, so the loop's first pass has a picture to compare with.
    auto previous = xscreen::grab (area);

    pumpUntil (
        [&]
        {
            pump (150);
            auto current = xscreen::grab (area);
            // A picture counts as drawn when two grabs 150 ms apart are identical, it holds no
            // black, and it is not just the old picture cut down; each pass keeps the latest grab,
            // and that grab is what is returned.
            const auto drawn = current.argb == previous.argb
                               && std::none_of (current.argb.begin(), current.argb.end(), black)
                               && ! showsNothingNew (current);
            previous = std::move (current);
            return drawn;
        },
        "the view to draw itself at its new size and settle", 20000);

    return previous;
}

// A rectangle's size as a JSON object of width and height.
juce::var sizeJson (juce::Rectangle<int> r)
{
    return toJson ({ { "width", r.getWidth() }, { "height", r.getHeight() } });
}
} // namespace

void runViewSize (const Invocation& invocation, std::FILE* out)
{
    // An empty problem string means the display connection is open.
    const auto problem = xscreen::connect();

    if (! problem.empty())
        throw HostError ("the view needs an X display to open on: " + juce::String (problem));

    moveThePointerAway();

    // Declared in this order so they are destroyed the other way round: the instance goes first,
    // then the frame's window, then the run loop the frame hands out; the views live in inner
    // blocks and close before all three.
    RunLoop runLoop;
    Frame frame (runLoop);
    BareInstance instance (invocation.bundle);
    juce::var result;

    {
        OpenView view (instance, frame);
        // Gives the view time to settle on its opening size before it is asked for it.
        pump (300);
        const auto opened = view.size();

        const auto openedBounds = frame.host().getScreenBounds();
        // With an empty before, the picture only has to stop changing and show no black.
        const auto before = drawnPicture (
            { openedBounds.getX(), openedBounds.getY(), openedBounds.getWidth(), openedBounds.getHeight() }, {});

        // Requests counted from here on are the ones the view made after the host set a size.
        const auto requestsBefore = frame.resizeRequests;
        view.setSizeWithoutAsking (invocation.viewWidth, invocation.viewHeight);
        const auto reported = view.size();
        // Read after onSize, so it shows the ratio the plug-in stored for the forced size.
        const auto ratio = instance.stateProperty ("sizeRatio");

        const auto bounds = frame.host().getScreenBounds();
        // The grab covers the asked size from the window's current corner, not the size the view
        // reports, so any part of that area the view leaves unpainted stays black and keeps
        // drawnPicture waiting.
        const auto pixels =
            drawnPicture ({ bounds.getX(), bounds.getY(), invocation.viewWidth, invocation.viewHeight }, before);
        savePicture (pixels, invocation.output);

        // A user's click on the view, where the picture shows a tab: the tab must open.
        juce::var clicked;

        // A negative x means no click point was given.
        if (invocation.viewClickX >= 0)
        {
            const auto tabBefore = instance.stateProperty ("selectedTab");
            // The pointer is moved to the point and given time before the click.
            xscreen::movePointer (bounds.getX() + invocation.viewClickX, bounds.getY() + invocation.viewClickY);
            pump (100);
            xscreen::click (bounds.getX() + invocation.viewClickX, bounds.getY() + invocation.viewClickY);
            // The tab counts as opened once the component's stored selectedTab differs from its
            // value before the click; five seconds are allowed.
            pumpUntil ([&] { return instance.stateProperty ("selectedTab") != tabBefore; },
                       "the click to open another tab", 5000);
            clicked = instance.stateProperty ("selectedTab").getIntValue();
            moveThePointerAway();
        }

        result = toJson ({ { "opened", sizeJson (opened) },
                           { "asked", sizeJson ({ invocation.viewWidth, invocation.viewHeight }) },
                           { "view", sizeJson (reported) },
                           { "sizeRatio", ratio.getDoubleValue() },
                           // Sizes the view asked the host for after the host had set one.
                           { "resizeRequestsAfterOnSize", frame.resizeRequests - requestsBefore },
                           { "selectedTabAfterClick", clicked } });
    }

    // The closed view's teardown gets time on the event loop before a new view opens.
    pump (200);

    {
        // The host opens the editor again: the view asks for the size it stored.
        OpenView view (instance, frame);
        pump (300);
        // The reopened view belongs to the same instance, so its size comes from whatever state
        // the first view left, and it is added to the same JSON object.
        result.getDynamicObject()->setProperty ("reopened", sizeJson (view.size()));
    }

    pump (200);

    // X errors are counted over the whole run, and any at all fails the command once both views
    // are closed.
    if (xscreen::errorCount() > 0)
        throw HostError (juce::String (xscreen::errorCount()) + " X errors (listed on the error stream)");

    // Flushed so the JSON reaches the reader at once.
    std::fprintf (out, "%s\n", juce::JSON::toString (result, true).toRawUTF8());
    std::fflush (out);
}
} // namespace dzhost

#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace dzhost::xscreen
{
namespace
{
Display* display = nullptr;
std::atomic<int> errors { 0 };

int reportError (Display* errorDisplay, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (errorDisplay, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error: %s (request %d.%d)\n", text, (int) event->request_code, (int) event->minor_code);
    ++errors;
    return 0;
}

void settle() { XSync (display, False); }

// The window manager's atoms, which the toolkit names in its windows' properties. A window manager
// interns them when it starts; on a bare server (Xvfb with no window manager) they do not exist,
// and the toolkit's requests that name them anyway fail with BadAtom. The server keeps an atom for
// as long as it runs without resetting, and it does not reset while this connection is open.
constexpr const char* windowManagerAtoms[] = {
    "WM_PROTOCOLS",
    "WM_TAKE_FOCUS",
    "WM_DELETE_WINDOW",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_PING",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_MOTIF_WM_HINTS",
    "_NET_WM_ALLOWED_ACTIONS",
};

// Each call waits for the server's answer, so the atoms exist once this returns.
void internWindowManagerAtoms()
{
    for (const auto* name : windowManagerAtoms)
        XInternAtom (display, name, False);
}

// The share of one colour channel in a pixel value, from the visual's mask.
std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    int shift = 0;

    while (((mask >> shift) & 1u) == 0)
        ++shift;

    const auto bits = __builtin_popcountl (mask);
    const auto value = (pixel & mask) >> shift;
    return static_cast<std::uint32_t> (bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}
} // namespace

std::string connect()
{
    if (display != nullptr)
        return {};

    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return "DISPLAY is not set";

    // Installed before anything opens a window: every connection in the process shares it.
    XSetErrorHandler (reportError);
    display = XOpenDisplay (name);

    if (display == nullptr)
        return std::string ("cannot open the X display \"") + name + "\"";

    internWindowManagerAtoms();
    return {};
}

Area screenArea()
{
    const auto screen = DefaultScreen (display);
    return { 0, 0, DisplayWidth (display, screen), DisplayHeight (display, screen) };
}

Pixels grab (Area area)
{
    settle();

    Pixels pixels;
    auto* image = XGetImage (display, DefaultRootWindow (display), area.x, area.y, (unsigned int) area.width,
                             (unsigned int) area.height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    pixels.width = area.width;
    pixels.height = area.height;
    pixels.argb.reserve ((size_t) area.width * (size_t) area.height);

    for (int y = 0; y < area.height; ++y)
    {
        for (int x = 0; x < area.width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            pixels.argb.push_back (0xff000000u | channel (pixel, image->red_mask) << 16
                                   | channel (pixel, image->green_mask) << 8 | channel (pixel, image->blue_mask));
        }
    }

    XDestroyImage (image);
    return pixels;
}

void movePointer (int x, int y)
{
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
    settle();
}

void click (int x, int y)
{
    movePointer (x, y);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    settle();
}

void typeKey (const char* keysymName)
{
    const auto code = XKeysymToKeycode (display, XStringToKeysym (keysymName));
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    settle();
}

void typeWithControl (char key)
{
    const char name[2] = { key, 0 };
    const auto control = XKeysymToKeycode (display, XStringToKeysym ("Control_L"));
    const auto code = XKeysymToKeycode (display, XStringToKeysym (name));

    XTestFakeKeyEvent (display, control, True, CurrentTime);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    XTestFakeKeyEvent (display, control, False, CurrentTime);
    settle();
}

std::vector<Area> shownTopLevelWindows()
{
    settle();

    std::vector<Area> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return shown;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;

        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            shown.push_back ({ attributes.x, attributes.y, attributes.width, attributes.height });
    }

    if (children != nullptr)
        XFree (children);

    return shown;
}

int errorCount() { return errors.load(); }
} // namespace dzhost::xscreen

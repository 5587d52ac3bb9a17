#pragma once

// The X server as a user sees it: pixels on the screen, the pointer, the keyboard and the windows.
// Kept apart from the framework's headers, whose names clash with Xlib's.

#include <cstdint>
#include <string>
#include <vector>

namespace dzhost::xscreen
{
struct Area
{
    int x = 0, y = 0, width = 0, height = 0;
};

// Pixels as 0xffRRGGBB, row by row.
struct Pixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

// Connects to the display named by DISPLAY, installs an error handler that reports X errors
// instead of ending the process (the default handler exits on the first one), and interns the
// window manager's atoms, so that windows open cleanly on a server with no window manager. Call it
// before any window is opened. Returns an empty string, or why there is no display to use.
std::string connect();

// The screen's size.
Area screenArea();

// Reads the screen's pixels over an area, as they are shown.
Pixels grab (Area area);

// Moves the pointer; clicks the left button at a point; types Ctrl and a key (an ASCII letter or
// digit), as a user would.
void movePointer (int x, int y);
void click (int x, int y);
void typeWithControl (char key);
void typeKey (const char* keysymName);

// The top-level windows that are shown, with their bounds on the screen.
std::vector<Area> shownTopLevelWindows();

// How many X errors the handler has seen so far.
int errorCount();
} // namespace dzhost::xscreen

/*
 * Runs the framework's message loop while windows are open, moves the pointer out of the way, and
 * saves screen pixels as PNG files. pumpWhileNot polls a condition between short pumps until a
 * timeout, and pumpUntil turns that timeout into a HostError naming what it waited for. Pictures
 * are written to a temporary file first, so the target is replaced in one step or left as it was.
 */
#include "OnScreen.h"

#include "HostError.h"

namespace dzhost
{
void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool pumpWhileNot (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! condition())
    {
        // The condition is checked before the clock, so one that already holds returns true even
        // with a zero timeout. Unsigned subtraction keeps the elapsed time right across a wrap of
        // the millisecond counter.
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMilliseconds)
            return false;

        // The condition is polled between slices of about 20 ms, so a wait can run past the
        // timeout by up to one slice.
        pump (20);
    }

    return true;
}

void pumpUntil (const std::function<bool()>& condition, const juce::String& what, int timeoutMilliseconds)
{
    if (! pumpWhileNot (condition, timeoutMilliseconds))
        throw HostError ("timed out waiting for " + what);
}

void moveThePointerAway()
{
    const auto screen = xscreen::screenArea();
    xscreen::movePointer (screen.width - 1, screen.height - 1);
}

void savePicture (const xscreen::Pixels& pixels, const juce::File& target)
{
    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]));

    if (! target.getParentDirectory().createDirectory())
        throw HostError ("cannot create the folder " + target.getParentDirectory().getFullPathName());

    juce::TemporaryFile temporary (target);
    juce::PNGImageFormat png;

    {
        auto stream = temporary.getFile().createOutputStream();

        if (stream == nullptr || ! png.writeImageToStream (image, *stream))
            throw HostError ("cannot write " + target.getFullPathName());
    }

    // Only this swap touches the target, so a failed write above leaves any earlier picture
    // untouched.
    if (! temporary.overwriteTargetFileWithTemporary())
        throw HostError ("cannot replace " + target.getFullPathName());
}
} // namespace dzhost

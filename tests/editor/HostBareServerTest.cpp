// The headless host's editor commands on a bare X server: an Xvfb of the test's own, with no window
// manager and nothing that registered the window manager's atoms first (the test's usual display
// has them registered). The server resets whenever its last client leaves, so every run of the
// tool meets it bare.

#include "EditorTestSupport.h"
#include "HostTool.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace editor_testing;
using host_testing::builtBundle;

namespace
{
// An Xvfb of its own on a free display, stopped by its process ID when this goes.
class BareXServer
{
public:
    explicit BareXServer (const juce::File& log)
    {
        // Displays from 100 up stay clear of the test displays (10 to 99); Xvfb exits at once on
        // one that is taken, and the next is tried.
        for (int candidate = 100; candidate < 200 && display.isEmpty(); ++candidate)
            start (candidate, log);
    }

    ~BareXServer() { stop(); }

    // ":N", or empty when no server could be started.
    juce::String name() const { return display; }

private:
    pid_t pid = 0;
    juce::String display;

    void start (int candidate, const juce::File& log)
    {
        int ready[2];

        if (pipe2 (ready, O_CLOEXEC) != 0)
            return;

        // Kept clear of the descriptor it is handed on as, so that the hand-over is a real copy.
        const auto writeEnd = fcntl (ready[1], F_DUPFD_CLOEXEC, 10);
        close (ready[1]);
        ready[1] = writeEnd;

        if (writeEnd < 0)
        {
            close (ready[0]);
            return;
        }

        // Xvfb writes the display's number to descriptor 3 once it accepts connections.
        const auto readyFd = 3;
        const auto number = ":" + juce::String (candidate);
        std::vector<std::string> arguments {
            "Xvfb",         number.toStdString(), "-displayfd", std::to_string (readyFd), "-screen", "0",
            "1600x1200x24", "-nolisten",          "tcp"
        };
        std::vector<char*> argv;

        for (auto& a : arguments)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND,
                                          0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawn_file_actions_adddup2 (&actions, ready[1], readyFd);
        const auto spawned = posix_spawnp (&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        close (ready[1]);

        if (spawned != 0)
        {
            pid = 0;
            close (ready[0]);
            return;
        }

        // Wait for the number, or for Xvfb to end (the display is taken), within a deadline.
        juce::String answer;
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (! answer.endsWithChar ('\n') && juce::Time::getMillisecondCounter() < deadline)
        {
            pollfd readable { ready[0], POLLIN, 0 };

            if (poll (&readable, 1, 100) <= 0)
                continue;

            char bytes[32];
            const auto count = read (ready[0], bytes, sizeof (bytes));

            if (count <= 0)
                break;

            answer += juce::String (bytes, (size_t) count);
        }

        close (ready[0]);

        if (answer.trim() == number.substring (1))
            display = number;
        else
            stop();
    }

    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);

            while (waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        }

        pid = 0;
    }
};

class HostBareServer : public host_testing::HostToolTest
{
protected:
    // Runs the tool with DISPLAY naming the given server.
    host_testing::ToolRun runOn (const juce::String& displayName, const juce::StringArray& arguments)
    {
        const juce::String previous (std::getenv ("DISPLAY"));
        setenv ("DISPLAY", displayName.toRawUTF8(), 1);
        auto result = run (arguments);
        setenv ("DISPLAY", previous.toRawUTF8(), 1);
        return result;
    }
};
} // namespace

TEST_F (HostBareServer, EditorCommandsRunWithoutXErrorsAndDrawAsOnAPreparedServer)
{
    BareXServer server (folder.getChildFile ("xvfb.log"));
    ASSERT_TRUE (server.name().isNotEmpty()) << "no Xvfb started\n"
                                             << folder.getChildFile ("xvfb.log").loadFileAsString();

    // The same picture on the bare server and on the test's own, where the atoms were registered.
    const auto snapshot = [this] (const juce::String& displayName, const char* file)
    {
        const auto png = folder.getChildFile (file);
        const auto result = runOn (displayName, { "snapshot", builtBundle().getFullPathName(), png.getFullPathName(),
                                                  "--tab", "2", "--width", "1000" });
        EXPECT_EQ (result.exitStatus, 0) << displayName << "\n" << result.describe();
        EXPECT_FALSE (result.err.contains ("X error")) << displayName << "\n" << result.err;
        return juce::ImageFileFormat::loadFrom (png);
    };

    const auto bare = snapshot (server.name(), "bare.png");
    const auto prepared = snapshot (juce::String (std::getenv ("DISPLAY")), "prepared.png");
    ASSERT_TRUE (bare.isValid());
    ASSERT_TRUE (prepared.isValid());
    ASSERT_EQ (bare.getBounds(), juce::Rectangle<int> (0, 0, 1000, 710));
    ASSERT_EQ (prepared.getBounds(), bare.getBounds());

    int differing = 0;

    for (int y = 0; y < bare.getHeight(); ++y)
        for (int x = 0; x < bare.getWidth(); ++x)
            if (! near (bare.getPixelAt (x, y), prepared.getPixelAt (x, y), 0))
                ++differing;

    EXPECT_EQ (differing, 0) << "pixels that differ between the bare and the prepared server";

    // And the picture is the editor's: its header, the page margin, and the Loudness tab open.
    EXPECT_TRUE (near (bare.getPixelAt (420, 25), vexalColours::darkGrey, 3)) << describe (bare.getPixelAt (420, 25));
    EXPECT_TRUE (near (bare.getPixelAt (7, 300), vexalColours::lightBlack, 3)) << describe (bare.getPixelAt (7, 300));

    const auto blue = over (vexalColours::lightBlack, vexalColours::blue);
    auto blueAt = -1;

    for (int x = 6; x < 900 && blueAt < 0; ++x)
        if (near (bare.getPixelAt (x, 78), blue, 6))
            blueAt = x;

    EXPECT_GT (blueAt, 10) << "the open tab starts at " << blueAt << ", not past the first tab";

    // Menus, clicked as a user clicks them: windows of another kind.
    const auto presets =
        runOn (server.name(), { "editor-presets", builtBundle().getFullPathName(), "--menu-item", "2" });
    EXPECT_EQ (presets.exitStatus, 0) << presets.describe();
    EXPECT_FALSE (presets.err.contains ("X error")) << presets.err;
}

#include "FileBrowser.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace Utility
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The full path of an executable found on the PATH, or an empty string. Empty entries (which would
// mean the current folder) are skipped: the host's working folder is nobody's choice.
std::string findOnPath (const char* name)
{
    const char* path = std::getenv ("PATH");
    const juce::String searchPath =
        (path != nullptr && *path != 0) ? juce::String::fromUTF8 (path) : juce::String ("/usr/local/bin:/usr/bin:/bin");

    for (const auto& folder : juce::StringArray::fromTokens (searchPath, ":", {}))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (name).getFullPathName().toStdString();
        struct stat info;

        if (::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;
    }

    return {};
}

// Runs in the forked grandchild, where only async-signal-safe calls are allowed: everything it
// uses was prepared before the fork.
[[noreturn]] void execDetached (const char* executable, char* const* argv, int highestDescriptor)
{
    // The opener gets default signal handling, whatever the host blocked or ignored; an ignored
    // SIGCHLD, for one, would survive exec and break the opener's own waiting for its children.
    sigset_t none;
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);
    signal (SIGCHLD, SIG_DFL);
    signal (SIGPIPE, SIG_DFL);

    // Standard streams to /dev/null; none of the host's other descriptors (audio devices, sockets,
    // the pipes of a test runner) may stay open in a file browser that outlives the host.
    if (const int devNull = open ("/dev/null", O_RDWR); devNull >= 0)
    {
        dup2 (devNull, STDIN_FILENO);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (devNull, STDERR_FILENO);
    }

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    if (close_range (STDERR_FILENO + 1, ~0U, 0) != 0)
#endif
        for (int fd = STDERR_FILENO + 1; fd <= highestDescriptor; ++fd)
            close (fd);

    execv (executable, argv);
    _exit (127);
}
} // namespace

bool showFolderInFileBrowser (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    const auto opener = findOnPath ("xdg-open");

    if (opener.empty())
        return false;

    std::string name ("xdg-open");
    std::string target = folder.getFullPathName().toStdString();
    char* const argv[] = { name.data(), target.data(), nullptr };

    const auto openMax = sysconf (_SC_OPEN_MAX);
    const int highestDescriptor = openMax > 0 && openMax < 65536 ? static_cast<int> (openMax) - 1 : 65535;

    // Fork twice: the middle process exits at once and is reaped here, so the opener is adopted by
    // the system and never becomes a zombie of the host, and the host never waits for it.
    const pid_t middle = fork();

    if (middle < 0)
        return false;

    if (middle == 0)
    {
        setsid();
        const pid_t opening = fork();

        if (opening == 0)
            execDetached (opener.c_str(), argv, highestDescriptor);

        _exit (opening < 0 ? 1 : 0);
    }

    int status = 0;
    pid_t reaped = -1;

    do
        reaped = waitpid (middle, &status, 0);
    while (reaped < 0 && errno == EINTR);

    // A host that reaps every child itself (or ignores SIGCHLD) may have taken the status first.
    if (reaped < 0)
        return errno == ECHILD;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
#else
bool showFolderInFileBrowser (const juce::File& folder) { return folder.isDirectory() && folder.startAsProcess(); }
#endif

} // namespace Utility

#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace dzhost
{
// A failure the tool reports on the error stream before it exits with a non-zero status.
class HostError : public std::runtime_error
{
public:
    explicit HostError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

// A command line the tool cannot make sense of; it exits with status 2 and shows the usage.
class UsageError : public HostError
{
public:
    using HostError::HostError;
};

// Exit statuses, part of the tool's scripted interface.
enum ExitStatus
{
    exitSuccess = 0,
    exitFailure = 1,
    exitUsage = 2
};
} // namespace dzhost

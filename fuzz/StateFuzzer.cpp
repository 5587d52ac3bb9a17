// Feeds arbitrary bytes to the processor as a host's saved state. Whatever the bytes, the restore
// must not crash, every parameter must end finite and in range, the resulting state must survive a
// save and reload, and the audio must stay finite.

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct Fixture
{
    Fixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        processor.getStateInformation (freshState);
    }

    static constexpr int blockSize = 64;
    DirevezuzU2vAudioProcessor processor;
    DirevezuzU2vAudioProcessor reloaded;
    juce::MemoryBlock freshState;
    juce::AudioBuffer<float> buffer { 2, blockSize };
};

Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::initialiseJuce();
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    auto& processor = fixture->processor;

    // Every input starts from the state of a fresh processor, so that a finding replays alone.
    processor.setStateInformation (fixture->freshState.getData(), static_cast<int> (fixture->freshState.getSize()));

    processor.setStateInformation (data, static_cast<int> (size));

    fuzz_support::checkParameters (processor);
    fuzz_support::checkStateSurvivesRoundTrip (processor, fixture->reloaded);
    fuzz_support::checkAudioStaysFinite (processor, fixture->buffer);
    return 0;
}

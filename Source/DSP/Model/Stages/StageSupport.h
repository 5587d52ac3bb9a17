#pragma once

#include <type_traits>

struct ModelTunables;
struct ModelSignals;
struct ModelStates;
struct ModelOutputs;

// Back to the state initialize() gives: everything zero except the stage's `kept` sub-record,
// which only construction zeroes.
template <typename State>
inline void resetStageState (State& state) noexcept
{
    static_assert (std::is_trivial_v<State>, "stage states are plain data that construction zeroes");
    const auto kept = state.kept;
    state = State {};
    state.kept = kept;
}

#pragma once

// A stereo pair of doubles that the compiler keeps in one vector register: the left channel in
// lane 0, the right in lane 1 (GCC and Clang vector extension; on x86-64 plain SSE2, which every
// such processor has). Arithmetic on a pair does the same IEEE operation on each lane, rounded
// exactly as the scalar operation would be, so a stereo filter written on pairs gives the same
// bits as the same filter run on each channel in turn, at about half the instructions.
//
// Only +, -, * and / are used on pairs. Comparisons, limits and transcendental functions stay on
// the scalar lanes, where their rules for NaN and signed zeros are those of the scalar code.

typedef double StereoPair __attribute__ ((vector_size (2 * sizeof (double))));

inline StereoPair stereoPair (double left, double right) noexcept { return StereoPair { left, right }; }

// The same value in both lanes: a coefficient both channels share.
inline StereoPair bothLanes (double v) noexcept { return StereoPair { v, v }; }

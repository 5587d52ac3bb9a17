#pragma once

// A stereo pair of doubles that the compiler keeps in one vector register: the left channel in
// lane 0, the right in lane 1 (GCC and Clang vector extension; on x86-64 plain SSE2, which every
// such processor has). Arithmetic on a pair does the same IEEE operation on each lane, rounded
// exactly as the scalar operation would be, so a stereo filter written on pairs gives the same
// bits as the same filter run on each channel in turn, at about half the instructions.
//
// Arithmetic (+, -, *, /) works on pairs directly; the helpers below give the magnitude and the
// larger of two pairs with exactly the rules of their scalar counterparts, NaN and signed zeros
// included. Everything else (limits, transcendental functions) stays on the scalar lanes.

#include <cstring>

typedef double StereoPair __attribute__ ((vector_size (2 * sizeof (double))));

constexpr StereoPair stereoPair (double left, double right) noexcept { return StereoPair { left, right }; }

// The same value in both lanes: a coefficient both channels share.
constexpr StereoPair bothLanes (double v) noexcept { return StereoPair { v, v }; }

// A channel pair kept as two doubles (left, right) in a record, read into a pair and written back.
inline StereoPair loadPair (const double (&v)[2]) noexcept
{
    StereoPair pair;
    std::memcpy (&pair, v, sizeof (pair));
    return pair;
}

inline void storePair (double (&v)[2], StereoPair pair) noexcept { std::memcpy (v, &pair, sizeof (pair)); }

// The lane mask a comparison of two pairs gives: all ones where it holds, zeros elsewhere (also
// where a lane is NaN). A cast between a pair and a mask keeps the bits (vector extension rules).
using StereoMask = decltype (StereoPair {} < StereoPair {});

// Each lane's magnitude, as std::fabs gives it: the sign bit cleared, nothing else changed.
inline StereoPair absolute (StereoPair v) noexcept
{
    const auto signBits = (StereoMask) bothLanes (-0.0);
    return (StereoPair) ((StereoMask) v & ~signBits);
}

// The larger of a and b in each lane, as std::max (a, b) gives it: b where a < b, a everywhere
// else (so a NaN in a wins, a NaN in b does not, and of two equal values a is kept).
inline StereoPair larger (StereoPair a, StereoPair b) noexcept
{
    const auto takeB = a < b;
    return (StereoPair) (((StereoMask) b & takeB) | ((StereoMask) a & ~takeB));
}

// In each lane, a where the mask is set and b elsewhere (the lane-wise `mask ? a : b`).
inline StereoPair choose (StereoMask mask, StereoPair a, StereoPair b) noexcept
{
    return (StereoPair) (((StereoMask) a & mask) | ((StereoMask) b & ~mask));
}

// ModelMath::maxOf and minOf in each lane, with their rules: a NaN in b is passed over in favour of
// a, then a > b ? a : b (a < b ? a : b).
inline StereoPair maxOf (StereoPair a, StereoPair b) noexcept
{
    const auto other = choose (b == b, b, a);
    return choose (a > other, a, other);
}

inline StereoPair minOf (StereoPair a, StereoPair b) noexcept
{
    const auto other = choose (b == b, b, a);
    return choose (a < other, a, other);
}

// ModelMath::follow in each lane: s += ru * max(t - s, e) + rd * min(t - s, e), the maximum and
// minimum taken as d > e ? d : e and d < e ? d : e.
inline void follow (StereoPair& s, StereoPair target, StereoPair ru, StereoPair rd, StereoPair e) noexcept
{
    const auto d = target - s;
    s += ru * choose (d > e, d, e) + rd * choose (d < e, d, e);
}

// Whether two pairs hold the same bits in both lanes (so +0 differs from -0, and a NaN equals
// itself).
inline bool sameBits (StereoPair a, StereoPair b) noexcept
{
    const auto equal = (StereoMask) a == (StereoMask) b;
    return equal[0] != 0 && equal[1] != 0;
}

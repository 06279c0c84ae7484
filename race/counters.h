// Range-checked arithmetic for the race counters and the drawn respawn values.
#pragma once

#include "race/runtimeerror.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace race {

template <typename T> void GuardedIncrement(T& counter) {
    if (counter == std::numeric_limits<T>::max()) {
        throw OverflowError("overflow");
    }
    ++counter;
}

// The score stops at the largest value its field holds: the longest races keep their result
// instead of ending on an overflow.
inline void SaturatingIncrement(std::int16_t& counter) {
    if (counter < std::numeric_limits<std::int16_t>::max()) {
        ++counter;
    }
}

// floor(r * factor) + offset, formed in double: a single-precision product of a draw just below
// a whole number can round up to it, and so raise the result by one.
inline std::int16_t DrawnValue(float r, int factor, int offset) {
    const double value = std::floor(static_cast<double>(r) * factor) + offset;
    if (!(value >= std::numeric_limits<std::int16_t>::min() &&
          value <= std::numeric_limits<std::int16_t>::max())) {
        throw OverflowError("overflow");
    }
    return static_cast<std::int16_t>(value);
}

// A counter as a read-out shows it: plain decimal digits, "-" only when negative.
template <typename T> std::string ReadoutText(T value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace race

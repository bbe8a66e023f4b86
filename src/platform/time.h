#pragma once
// Virtual time: one master clock counted in whole nanoseconds. Nothing on the
// deterministic path uses floating-point time.
#include <compare>
#include <cstdint>

namespace melovra::platform {

struct Nanos {
    int64_t count = 0;

    constexpr auto operator<=>(const Nanos&) const = default;
    constexpr Nanos operator+(Nanos o) const { return {count + o.count}; }
    constexpr Nanos operator-(Nanos o) const { return {count - o.count}; }
    constexpr Nanos& operator+=(Nanos o) { count += o.count; return *this; }
    constexpr Nanos operator*(int64_t k) const { return {count * k}; }
    constexpr Nanos operator/(int64_t k) const { return {count / k}; }
};

constexpr Nanos nanoseconds(int64_t n) { return {n}; }
constexpr Nanos microseconds(int64_t n) { return {n * 1000}; }
constexpr Nanos milliseconds(int64_t n) { return {n * 1000 * 1000}; }
constexpr Nanos seconds(int64_t n) { return {n * 1000 * 1000 * 1000}; }

}  // namespace melovra::platform

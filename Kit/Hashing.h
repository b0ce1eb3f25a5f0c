#pragma once

// Feeds values into one hash, in order, for the kit's hashable value types.

#include <chrono>
#include <cstddef>
#include <functional>

namespace vexo::detail {

class Hasher {
public:
    template <class T>
    Hasher& combine(const T& value) {
        seed_ ^= std::hash<T>()(value) + 0x9e3779b97f4a7c15ULL + (seed_ << 12) + (seed_ >> 4);
        return *this;
    }
    // A double with -0 fed like 0, so values that compare equal hash equal.
    Hasher& combineNumber(double value) { return combine(value == 0 ? 0.0 : value); }
    template <class Clock, class Duration>
    Hasher& combineDate(std::chrono::time_point<Clock, Duration> date) {
        return combine(date.time_since_epoch().count());
    }
    // A map's entries in order, each key then its value.
    template <class Map>
    Hasher& combineEntries(const Map& map) {
        combine(map.size());
        for (const auto& [key, value] : map) combine(key).combine(value);
        return *this;
    }
    std::size_t finish() const { return seed_; }

private:
    std::size_t seed_ = 0;
};

}  // namespace vexo::detail

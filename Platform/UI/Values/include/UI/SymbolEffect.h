#pragma once

// Effects that move the symbols inside a view to draw the eye: a bounce, played a number of times
// each time the value it is tied to changes, and when the symbols first appear. A view sets one
// for everything inside it (`View::symbolEffect`); symbols read it where they are drawn. Plain
// values.

#include <cstddef>
#include <cstdint>

namespace vexo::ui {

struct SymbolEffect {
    enum class Kind : std::uint8_t { bounce };

    Kind kind = Kind::bounce;
    int repeatCount = 1;

    // Jumps up and settles back, `repeatCount` times in a row.
    static SymbolEffect bounce(int repeatCount = 1) { return {Kind::bounce, repeatCount}; }
    friend bool operator==(const SymbolEffect&, const SymbolEffect&) = default;
};

// An effect with the value that plays it: a different `trigger` plays it again.
struct TriggeredSymbolEffect {
    SymbolEffect effect;
    std::size_t trigger = 0;
    friend bool operator==(const TriggeredSymbolEffect&, const TriggeredSymbolEffect&) = default;
};

}  // namespace vexo::ui

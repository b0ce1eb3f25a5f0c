#pragma once

// How consecutive message bubbles join into one group: a bubble continues the one above it,
// the one below it, both or neither. Computed for the rows the page shows and for the unsent
// bubbles drawn after them; a bubble with a note under it never joins the one below. Plain
// values, main thread.

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexo::parley {

struct Row;

struct BubbleJoin {
    bool above = false;
    bool below = false;

    friend bool operator==(const BubbleJoin&, const BubbleJoin&) = default;

    struct Joins {
        std::unordered_map<std::string, BubbleJoin> rows;  // user rows that join a neighbour, by id
        std::vector<BubbleJoin> unsent;                    // one per unsent bubble
    };

    // `shown`: the rows the page shows; `unsent`: per unsent bubble, whether it carries a note;
    // `tail`: something (the live reply) stands between the rows and the unsent bubbles.
    static Joins compute(std::span<const Row> shown, const std::vector<bool>& unsent, bool tail);
};

}  // namespace vexo::parley

// Joining neighbouring bubbles into groups.

#include "Home/BubbleJoin.h"

#include "Home/Row.h"

namespace vexo::parley {

// Both sides of a boundary apply the same test, so they agree: without `tail`, a last row from the
// user joins down exactly when the first unsent bubble joins up.
BubbleJoin::Joins BubbleJoin::compute(std::span<const Row> shown, const std::vector<bool>& unsent, bool tail) {
    Joins joins;
    const bool followed = !unsent.empty() && !tail;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!shown[i].isUser()) continue;
        // The first shown row never joins upward, even below a hidden user row.
        const bool above = i > 0 && shown[i - 1].isUser();
        const bool below = i + 1 < shown.size() ? shown[i + 1].isUser() : followed;
        if (above || below) joins.rows.emplace(shown[i].id(), BubbleJoin{above, below});
    }
    if (unsent.empty()) return joins;
    const bool first = !shown.empty() && shown.back().isUser() && !tail;
    joins.unsent.reserve(unsent.size());
    for (std::size_t k = 0; k < unsent.size(); ++k) {
        // Notes {false, true, false} join bubble 0 with bubble 1; the note under 1 then parts it
        // from 2, which joins nothing.
        const bool above = k == 0 ? first : !unsent[k - 1];
        const bool below = k + 1 < unsent.size() && !unsent[k];
        joins.unsent.push_back(BubbleJoin{above, below});
    }
    return joins;
}

}  // namespace vexo::parley

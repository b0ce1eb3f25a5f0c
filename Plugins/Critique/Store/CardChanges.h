#pragma once

// One save's changes to the card list. Every change goes through it, so the save learns what the
// changes touched without a walk over the cards they left alone: the stretch of the list that may
// have changed (the rest is the last save's list, in place), the changed cards as they are now,
// and which ids the list holds. Lives for one save. Main thread.

#include "Card.h"

#include "Store/CardTexts.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexo::critique {

// Whether the card may have a host notice: an open proof, or an open question an agent waits on.
bool takesNotice(const Card& card);

class CardChanges {
public:
    // A card the changes touched, as the published counts and the notices see it now.
    struct Changed {
        std::string id;
        std::optional<std::string> thread;  // an open card's thread; nothing when closed or removed
        bool proof = false;
        bool notice = false;  // it may take a notice
    };

    // `ids` counts the cards under each id; it is kept in step with the list.
    CardChanges(std::vector<Card>& list, std::unordered_map<std::string, std::size_t>& ids);

    const std::vector<Card>& list() const { return list_; }
    bool holds(const std::string& id) const { return ids_.contains(id); }

    // The card at `index`, to change in place.
    Card& change(std::size_t index);
    void insert(std::size_t index, Card card);
    void erase(std::size_t index);
    // Removes the last `count` cards, which the list keeps no longer.
    void dropLast(std::size_t count);
    // Cards were moved: nothing is known to be where it was (read `changed` before).
    void reordered();

    // Where the touched stretch of the list begins and ends: the cards before and after it are the
    // last save's, in the same order.
    std::size_t touchedFrom() const { return front_; }
    std::size_t touchedTo() const { return list_.size() - std::min(back_, list_.size() - front_); }
    CardTexts::Unchanged unchanged() const;
    // The removed cards (as counting nothing), then the changed and added ones as they are now.
    std::vector<Changed> changed() const;

private:
    std::vector<Card>& list_;
    std::unordered_map<std::string, std::size_t>& ids_;
    std::size_t before_;
    std::size_t front_;  // the cards before it are untouched
    std::size_t back_;   // as many cards at the end are untouched
    std::size_t dropped_ = 0;
    std::vector<std::size_t> touched_;  // where the changed and added cards are now
    std::vector<std::string> removed_;
};

}  // namespace vexo::critique

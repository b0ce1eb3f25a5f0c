// One save's changes to the card list, and what they touched.

#include "Store/CardChanges.h"

#include <algorithm>

namespace vexo::critique {

// Edits the card list in place and keeps four things in step with it: the count per id, the
// indices of touched cards, the removed ids, and the sizes of the untouched front and back.
// Insertions and erasures shift the stored indices, so these go on naming the same cards. Results
// are read in a fixed order: changed() before reordered() or dropLast(), which discard indices,
// and unchanged() once the list has its final shape.
bool takesNotice(const Card& card) {
    return card.isOpen() && (card.kind == Card::Kind::proof ||
                             (card.kind == Card::Kind::ask && card.source == Card::Source::tool && card.blocking));
}

CardChanges::CardChanges(std::vector<Card>& list, std::unordered_map<std::string, std::size_t>& ids)
    : list_(list), ids_(ids), before_(list.size()), front_(list.size()), back_(list.size()) {}

// The reference points into the list, so a later insert or erase can invalidate it. Changing index
// 4 of 10 cards leaves a front of 4 and a back of 5.
Card& CardChanges::change(std::size_t index) {
    front_ = std::min(front_, index);
    back_ = std::min(back_, list_.size() - index - 1);
    if (std::ranges::find(touched_, index) == touched_.end()) touched_.push_back(index);
    return list_[index];
}

void CardChanges::insert(std::size_t index, Card card) {
    front_ = std::min(front_, index);
    // Measured before the insertion: the card now at `index` moves back unchanged and still
    // belongs to the back.
    back_ = std::min(back_, list_.size() - index);
    for (std::size_t& each : touched_)
        if (each >= index) ++each;
    touched_.push_back(index);
    // Counted here because the card is moved away on the next line.
    ++ids_[card.id];
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index), std::move(card));
}

void CardChanges::erase(std::size_t index) {
    front_ = std::min(front_, index);
    back_ = std::min(back_, list_.size() - index - 1);
    std::erase(touched_, index);
    for (std::size_t& each : touched_)
        if (each > index) --each;
    // A reference into the list, so the id must be copied and its count lowered before the card is
    // erased.
    const std::string& id = list_[index].id;
    removed_.push_back(id);
    if (auto counted = ids_.find(id); counted != ids_.end() && --counted->second == 0) ids_.erase(counted);
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
}

void CardChanges::dropLast(std::size_t count) {
    const std::size_t kept = list_.size() - count;
    // The dropped cards are closed ones: they count nothing, changed or not.
    std::erase_if(touched_, [&](std::size_t index) { return index >= kept; });
    for (std::size_t index = kept; index < list_.size(); ++index)
        if (auto counted = ids_.find(list_[index].id); counted != ids_.end() && --counted->second == 0)
            ids_.erase(counted);
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(kept), list_.end());
    front_ = std::min(front_, kept);
    // Only when the dropped cards all lie in the untouched back are they purely the last save's
    // tail; with a back of 10 and one dropped, 9 remain.
    if (count <= back_) {
        back_ -= count;
        dropped_ = count;
    } else {
        back_ = 0;
    }
}

void CardChanges::reordered() {
    front_ = 0;
    back_ = 0;
    touched_.clear();
}

CardTexts::Unchanged CardChanges::unchanged() const {
    // With nothing touched the whole list is the front; the back never overlaps it.
    const std::size_t front = std::min(front_, list_.size());
    return {.before = before_,
            .front = front,
            .back = std::min({back_, list_.size() - front, before_ - dropped_ - std::min(front, before_ - dropped_)}),
            .dropped = dropped_};
}

std::vector<CardChanges::Changed> CardChanges::changed() const {
    std::vector<Changed> changed;
    changed.reserve(removed_.size() + touched_.size());
    // Removed ids come first, so a card erased and inserted again under its id ends with its new
    // state.
    for (const std::string& id : removed_) changed.push_back({.id = id});
    for (std::size_t index : touched_) {
        const Card& card = list_[index];
        changed.push_back({.id = card.id,
                           .thread = card.isOpen() ? std::optional<std::string>(card.thread) : std::nullopt,
                           .proof = card.kind == Card::Kind::proof,
                           .notice = takesNotice(card)});
    }
    return changed;
}

}  // namespace vexo::critique

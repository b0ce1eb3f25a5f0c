// The pasteboard's typed items and its change count.

#include "UI/Services/Pasteboard.h"

#include <algorithm>

namespace vexo::ui {

// Holds typed bytes as a list of items, each mapping type names to bytes, in one process-wide
// instance. Writing adds to what is there, so replacing the contents means clearing first.
// Clearing and writing end in changed(), which raises the count before observers run, so they
// already see the new state.
Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

Pasteboard::Pasteboard() = default;

Pasteboard::~Pasteboard() = default;

void Pasteboard::changed() {
    ++changeCount_;
    observers_.fire();
}

std::int64_t Pasteboard::clearContents() {
    items_.clear();
    changed();
    return changeCount_;
}

void Pasteboard::writeItems(std::vector<Item> items) {
    for (Item& item : items) items_.push_back(std::move(item));
    changed();
}

// Writes into the first item, replacing that type's bytes there; its other types and later items
// stay.
void Pasteboard::setData(Bytes bytes, std::string_view type) {
    if (items_.empty()) items_.emplace_back();
    items_.front().insert_or_assign(std::string(type), std::move(bytes));
    changed();
}

void Pasteboard::setString(std::string_view text, std::string_view type) { setData(Bytes(text.begin(), text.end()), type); }

// The earliest item carrying the type wins.
std::optional<Pasteboard::Bytes> Pasteboard::data(std::string_view type) const {
    for (const Item& item : items_)
        if (auto found = item.find(type); found != item.end()) return found->second;
    return std::nullopt;
}

std::optional<std::string> Pasteboard::string(std::string_view type) const {
    std::optional<Bytes> bytes = data(type);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// A type found in several items is listed once, where first met.
std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> types;
    for (const Item& item : items_)
        for (const auto& [type, bytes] : item)
            if (std::ranges::find(types, type) == types.end()) types.push_back(type);
    return types;
}

rt::Off Pasteboard::observe(std::function<void()> changed) { return observers_.add(std::move(changed)); }

}  // namespace vexo::ui

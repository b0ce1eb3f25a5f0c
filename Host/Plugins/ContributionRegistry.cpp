// The registry of contributions of every kind.

#include "Host/ContributionRegistry.h"

namespace vexo::host {

// Keeps the contributions in a shared state, each under a serial number that is counted up and not
// reused. Adding one tells the observers and returns the function that takes it out again. The
// lookups walk all the entries and hand out shared references, so a caller's entry stays valid
// after its removal. The returned function holds the state weakly: it may be called after the
// registry is gone, or twice, and then does nothing.
rt::Off ContributionRegistry::add(Contribution contribution, std::string plugin) {
    const std::uint64_t serial = ++state_->nextSerial;
    auto entry = std::make_shared<const Entry>(Entry{serial, std::move(plugin), std::move(contribution)});
    state_->entries.emplace(serial, entry);
    // Fired once the entry is stored, so an observer that looks it up already finds it.
    state_->observers.fire(*entry, Change::added);
    return [weak = std::weak_ptr<State>(state_), serial] {
        auto state = weak.lock();
        if (!state) return;
        auto found = state->entries.find(serial);
        if (found == state->entries.end()) return;
        // This reference keeps the entry alive past the erase, as the observers are still to be
        // given it.
        EntryRef removed = found->second;
        state->entries.erase(found);
        state->observers.fire(*removed, Change::removed);
    };
}

std::vector<ContributionRegistry::EntryRef> ContributionRegistry::all() const {
    std::vector<EntryRef> entries;
    for (const auto& [serial, entry] : state_->entries) entries.push_back(entry);
    return entries;
}

std::vector<ContributionRegistry::EntryRef> ContributionRegistry::ofKind(ContributionKind kind) const {
    std::vector<EntryRef> entries;
    for (const auto& [serial, entry] : state_->entries)
        if (entry->contribution.kind() == kind) entries.push_back(entry);
    return entries;
}

std::vector<ContributionRegistry::EntryRef> ContributionRegistry::ofPlugin(std::string_view plugin) const {
    std::vector<EntryRef> entries;
    for (const auto& [serial, entry] : state_->entries)
        if (entry->plugin == plugin) entries.push_back(entry);
    return entries;
}

ContributionRegistry::EntryRef ContributionRegistry::find(ContributionKind kind, std::string_view id) const {
    // Kind and id must both match; the same id under another kind is passed over.
    for (const auto& [serial, entry] : state_->entries)
        if (entry->contribution.kind() == kind && entry->contribution.id() == id) return entry;
    return nullptr;
}

ContributionRegistry::EntryRef ContributionRegistry::tool(std::string_view name) const {
    for (const auto& [serial, entry] : state_->entries)
        if (const auto* tool = entry->contribution.as<Contribution::MCPTool>(); tool && tool->name == name)
            return entry;
    return nullptr;
}

// Entries added earlier are not replayed here; a caller that needs them also reads all().
rt::Off ContributionRegistry::observe(std::function<void(const Entry&, Change)> handler) {
    return state_->observers.add(std::move(handler));
}

}  // namespace vexo::host

#pragma once

// Every contribution the plug-ins have registered, of all 21 kinds, in the order registered. Each
// `add` returns an Off that removes exactly that registration (another registration with the same
// id stays), and observers hear every addition and removal. Entries are shared so that a caller
// can keep one while it runs the entry's closures, even if it is removed meanwhile. Owned by the
// Host; main thread.

#include "Kit/Contributions.h"
#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::host {

class ContributionRegistry {
public:
    struct Entry {
        std::uint64_t serial = 0;  // registration order
        std::string plugin;        // the registering plug-in's id
        Contribution contribution;
    };
    using EntryRef = std::shared_ptr<const Entry>;
    enum class Change { added, removed };

    // Keeps the contribution until the returned Off runs (once; later calls do nothing).
    rt::Off add(Contribution contribution, std::string plugin);

    // All active entries, in registration order.
    std::vector<EntryRef> all() const;
    std::vector<EntryRef> ofKind(ContributionKind kind) const;
    std::vector<EntryRef> ofPlugin(std::string_view plugin) const;
    // The earliest active entry of the kind with this id.
    EntryRef find(ContributionKind kind, std::string_view id) const;
    // The earliest active MCP tool that agents call by this name.
    EntryRef tool(std::string_view name) const;
    std::size_t size() const { return state_->entries.size(); }

    // Calls the handler after every addition and removal.
    rt::Off observe(std::function<void(const Entry&, Change)> handler);

private:
    struct State {
        std::map<std::uint64_t, EntryRef> entries;
        std::uint64_t nextSerial = 0;
        rt::ObserverList<const Entry&, Change> observers;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vexo::host

#pragma once

// Observers of one thing a service or model tells about. Each `add` returns an Off that removes
// exactly that observer (it holds the list weakly, so it may outlive it). `fire` calls every
// observer present when it starts, in the order added, skipping those removed meanwhile; one added
// meanwhile is called from the next `fire` on. An observer may destroy the list while it is being
// fired. Copies share their observers. Main thread.

#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vexo::rt {

template <class... Args>
class ObserverList {
public:
    using Handler = std::function<void(Args...)>;

    Off add(Handler handler) {
        std::uint64_t id = ++state_->nextID;
        state_->entries.emplace(id, std::make_shared<Entry>(Entry{std::move(handler)}));
        return [weak = std::weak_ptr<State>(state_), id] {
            auto state = weak.lock();
            if (!state) return;
            auto it = state->entries.find(id);
            if (it == state->entries.end()) return;
            it->second->active = false;
            state->entries.erase(it);
        };
    }

    void fire(Args... args) const {
        std::vector<std::shared_ptr<Entry>> snapshot;
        snapshot.reserve(state_->entries.size());
        for (const auto& [id, entry] : state_->entries) snapshot.push_back(entry);
        for (const auto& entry : snapshot)
            if (entry->active) entry->handler(args...);
    }

    std::size_t size() const { return state_->entries.size(); }
    bool empty() const { return state_->entries.empty(); }

private:
    struct Entry {
        Handler handler;
        bool active = true;
    };
    struct State {
        std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
        std::uint64_t nextID = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vexo::rt

#pragma once

// Observers of one of the host's services: each `add` returns an Off that removes exactly that
// observer (holding the list weakly, so it may outlive the service), and `fire` calls every
// observer present when it starts, in the order added, skipping those removed meanwhile. Main
// thread.

#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vexo::host {

template <class... Args>
class ObserverList {
public:
    using Handler = std::function<void(Args...)>;

    rt::Off add(Handler handler) {
        std::uint64_t id = ++state_->nextID;
        state_->handlers.emplace(id, std::make_shared<Handler>(std::move(handler)));
        return [weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) state->handlers.erase(id);
        };
    }

    void fire(Args... args) const {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> handlers(state_->handlers.begin(),
                                                                                state_->handlers.end());
        for (const auto& [id, handler] : handlers)
            if (state_->handlers.contains(id)) (*handler)(args...);
    }

    std::size_t size() const { return state_->handlers.size(); }

private:
    struct State {
        std::map<std::uint64_t, std::shared_ptr<Handler>> handlers;
        std::uint64_t nextID = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vexo::host

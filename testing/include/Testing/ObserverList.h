#pragma once

// Observers kept by a fake service: each `add` returns an Off that removes the observer (holding
// the list weakly), and `fire` calls every observer present, in the order added.

#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vexo::testing {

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
        std::vector<std::shared_ptr<Handler>> handlers;
        for (const auto& [id, handler] : state_->handlers) handlers.push_back(handler);
        for (const auto& handler : handlers) (*handler)(args...);
    }

    std::size_t size() const { return state_->handlers.size(); }

private:
    struct State {
        std::map<std::uint64_t, std::shared_ptr<Handler>> handlers;
        std::uint64_t nextID = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vexo::testing

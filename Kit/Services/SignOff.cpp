// Sign-offs, the threads with waiting cards, and the scope's members that publish and observe them.

#include "Kit/SignOff.h"

#include "Kit/PluginScope.h"

#include "Hashing.h"

namespace vexo {

std::shared_ptr<WaitingForYou> WaitingForYou::shared() {
    static const std::shared_ptr<WaitingForYou> instance = std::make_shared<WaitingForYou>();
    return instance;
}

void WaitingForYou::signOff(const SignOff& record) {
    std::vector<std::function<void(const SignOff&)>> handlers;
    for (const auto& [key, handler] : signOffObservers_) handlers.push_back(handler);
    for (const auto& handler : handlers) handler(record);
}

Off WaitingForYou::observeSignOffs(std::function<void(const SignOff&)> handler) {
    UUID key = UUID::random();
    signOffObservers_.emplace(key, std::move(handler));
    return [weak = weak_from_this(), key] {
        if (auto self = weak.lock()) self->signOffObservers_.erase(key);
    };
}

void PluginScope::publishThreadsWithCards(std::set<std::string> threads) {
    auto waiting = WaitingForYou::shared();
    waiting->threadsWithCards_.set(std::move(threads));
    // What a scope that is gone publishes is cleared at once, also when it published before.
    if (publishesCards_ && !isDisposed_) return;
    publishesCards_ = true;
    // The set is one shared value: disposing any scope that ever published clears it.
    onDispose([waiting] { waiting->threadsWithCards_.set({}); });
}

const std::set<std::string>& PluginScope::threadsWithCards() const {
    return WaitingForYou::shared()->threadsWithCards();
}

void PluginScope::signOff(const SignOff& record) {
    std::string message = record.proof + " thread " + record.thread;
    if (record.project) message += " project " + *record.project;
    log("signoff", message);
    WaitingForYou::shared()->signOff(record);
}

void PluginScope::onSignOff(std::function<void(const SignOff&)> handler) {
    onDispose(WaitingForYou::shared()->observeSignOffs(std::move(handler)));
}

}  // namespace vexo

std::size_t std::hash<vexo::SignOff>::operator()(const vexo::SignOff& record) const noexcept {
    return vexo::detail::Hasher()
        .combine(record.project)
        .combine(record.thread)
        .combine(record.agent)
        .combine(record.folder)
        .combine(record.proof)
        .combine(record.title)
        .combine(record.lane)
        .combineDate(record.date)
        .finish();
}

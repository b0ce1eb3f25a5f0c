// The inbox, the notification relay and the scope's notify and withdraw.

#include "Kit/Notify.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "EnumText.h"

#include <algorithm>

namespace vexo {

namespace {

using Kind = Inbox::Item::Kind;

// Keeps the inbox and relays notifications to the system, with one click handler per id serving
// both. PluginScope qualifies the id, registers the handler, adds the inbox item and, for an
// alert, posts the notification. A click comes back through Inbox::open() or
// NotificationRelay::didReceive(), and both end in runHandler(). Changes to the inbox reach its
// observers through changed().
constexpr std::pair<Kind, std::string_view> inboxKindTexts[] = {
    {Kind::needsYou, "needsYou"}, {Kind::finished, "finished"}, {Kind::notice, "notice"}};

}  // namespace

std::string_view toString(Inbox::Item::Kind kind) { return detail::rawText<Kind>(inboxKindTexts, kind); }

template <>
std::optional<Inbox::Item::Kind> fromString<Inbox::Item::Kind>(std::string_view text) {
    return detail::fromRawText<Kind>(inboxKindTexts, text);
}

std::shared_ptr<Inbox> Inbox::shared() {
    static const std::shared_ptr<Inbox> instance = std::make_shared<Inbox>();
    return instance;
}

std::int64_t Inbox::unread() const {
    // Items that need the user are left out of this count, read or not.
    return std::ranges::count_if(items_, [](const Item& item) { return item.kind != Kind::needsYou && !item.read; });
}

// An item with the same id is replaced and moves to the front. A needsYou item also drops the
// finished items of its thread; without a thread it drops none of them. New items go in at the
// front, so cutting the list to capacity drops those at the back.
void Inbox::add(Item item) {
    std::erase_if(items_, [&](const Item& existing) {
        if (existing.id == item.id) return true;
        return item.kind == Kind::needsYou && item.thread && existing.kind == Kind::finished &&
               existing.thread == item.thread;
    });
    items_.insert(items_.begin(), std::move(item));
    if (items_.size() > capacity) items_.resize(capacity);
    changed();
}

void Inbox::remove(const std::string& id) {
    if (std::erase_if(items_, [&](const Item& item) { return item.id == id; }) > 0) changed();
}

// An opened needsYou item stays in the list; other kinds are taken out. The handler runs after the
// removal and even if no item has this id. It may change items_, so the iterator must not be used
// after it.
void Inbox::open(const std::string& id) {
    auto found = std::ranges::find_if(items_, [&](const Item& item) { return item.id == id; });
    if (found != items_.end() && found->kind != Kind::needsYou) items_.erase(found);
    NotificationRelay::shared()->runHandler(id);
    changed();
}

// Erases the notices instead of setting their read flag. Finished items stay, so unread() can
// still be above zero.
void Inbox::markAllRead() {
    if (std::erase_if(items_, [](const Item& item) { return item.kind == Kind::notice; }) > 0) changed();
}

void Inbox::seen(const std::set<std::string>& threads) {
    auto matches = [&](const Item& item) {
        return item.kind == Kind::finished && item.thread && threads.contains(*item.thread);
    };
    if (std::erase_if(items_, matches) > 0) changed();
}

void Inbox::clear() {
    std::erase_if(items_, [](const Item& item) { return item.kind != Kind::needsYou; });
    changed();
}

void Inbox::setHandler(const std::string& id, std::function<void()> handler) {
    NotificationRelay::shared()->setHandler(id, std::move(handler));
}

Off Inbox::observe(std::function<void()> handler) {
    std::int64_t key = nextKey_++;
    observers_.emplace(key, std::move(handler));
    // The weak pointer keeps this function from holding the inbox alive and makes it do nothing
    // once the inbox is gone. Keys are not reused, so calling it twice cannot remove a later
    // observer.
    return [weak = weak_from_this(), key] {
        if (auto self = weak.lock()) self->observers_.erase(key);
    };
}

void Inbox::changed() {
    // The handlers are copied first because one of them may add or remove observers, which would
    // upset a loop over observers_ itself. An observer removed during the round is still called in
    // that round.
    std::vector<std::function<void()>> handlers;
    for (const auto& [key, handler] : observers_) handlers.push_back(handler);
    for (const auto& handler : handlers) handler();
}

UserNotificationCenter::~UserNotificationCenter() = default;

std::shared_ptr<NotificationRelay> NotificationRelay::shared() {
    static const std::shared_ptr<NotificationRelay> instance = std::make_shared<NotificationRelay>();
    return instance;
}

void NotificationRelay::setCenter(std::shared_ptr<UserNotificationCenter> center) { center_ = std::move(center); }

void NotificationRelay::post(const std::string& id, const std::string& title, const std::string& body) {
    // While the application is active, the inbox item is all the user gets. asked_ stays false
    // then, so permission is requested by the first post that gets past this line.
    if (!center_ || center_->isApplicationActive()) return;
    if (asked_) {
        center_->add(id, title, body);
        return;
    }
    // Set before the request, so a second post made while the answer is pending does not ask
    // again.
    asked_ = true;
    // The answer may come on any thread; the notification is delivered on the main thread.
    center_->requestAuthorization(
        [poster = MainThread::loop().poster(), center = center_, id, title, body](bool) {
            // The callbacks own copies of the texts and a share of the center, so they work after
            // post() has returned and even if setCenter() has replaced the center.
            poster.post([center, id, title, body] { center->add(id, title, body); });
        });
}

void NotificationRelay::withdraw(const std::string& id) {
    if (center_) center_->removeDelivered(id);
}

void NotificationRelay::didReceive(const std::string& id) {
    // Posting to the main loop keeps handlers_, which has no lock, from being read on the calling
    // thread. The id is copied because the caller's string may be gone by then.
    MainThread::loop().post([id] { NotificationRelay::shared()->runHandler(id); });
}

void NotificationRelay::setHandler(const std::string& id, std::function<void()> handler) {
    handlers_.insert_or_assign(id, std::move(handler));
}

void NotificationRelay::removeHandler(const std::string& id) { handlers_.erase(id); }

void NotificationRelay::runHandler(const std::string& id) {
    auto found = handlers_.find(id);
    if (found == handlers_.end() || !found->second) return;
    // Called through a copy, because a handler may replace or remove its own entry and would
    // otherwise be destroyed while running.
    std::function<void()> handler = found->second;
    handler();
}

// The short form: a notice with no thread and the alert on.
void PluginScope::notify(const std::string& id, std::string title, std::string body, std::function<void()> clicked) {
    postNotification(id, std::move(title), std::move(body), Inbox::Item::Kind::notice, std::nullopt, true,
                     std::move(clicked));
}

void PluginScope::notify(const std::string& id, std::string title, std::string body, bool needsYou,
                         std::optional<std::string> thread, bool alert, std::function<void()> clicked) {
    postNotification(id, std::move(title), std::move(body),
                     needsYou ? Inbox::Item::Kind::needsYou : Inbox::Item::Kind::notice, std::move(thread), alert,
                     std::move(clicked));
}

// Takes back the inbox item and the delivered notification; the click handler stays registered.
void PluginScope::withdraw(const std::string& id) {
    std::string qualified = qualify(id);
    Inbox::shared()->remove(qualified);
    NotificationRelay::shared()->withdraw(qualified);
}

void PluginScope::postNotification(const std::string& id, std::string title, std::string body,
                                   Inbox::Item::Kind kind, std::optional<std::string> thread, bool alert,
                                   std::function<void()> clicked) {
    std::string qualified = qualify(id);
    auto relay = NotificationRelay::shared();
    if (clicked && !isDisposed_) {
        // Asked before setHandler(), so that notifying again under the same id replaces the
        // handler without adding another dispose step. A disposed scope stores no handler, as its
        // removal is tied to disposal.
        if (!relay->hasHandler(qualified)) onDispose([relay, qualified] { relay->removeHandler(qualified); });
        relay->setHandler(qualified, std::move(clicked));
    }
    // The handler is already in place here, because add() calls the observers at once and one of
    // them may open the item. Title and body are copied, not moved, since the alert below still
    // needs them.
    Inbox::shared()->add(Inbox::Item{qualified, title, body, kind, std::move(thread),
                                     MainThread::loop().clock().wallNow(), false});
    if (alert) relay->post(qualified, title, body);
}

}  // namespace vexo

// Pages: the current page with its route, history, titles and observers.

#include "Host/Pages.h"

namespace vexo::host {

// Keeps one line of visited steps, each a page and a route, with position_ marking the current
// one. show() and push() go through go(), which cuts off the forward steps and appends; back() and
// forward() only move the position. All of them end in moveTo(), which hands the route to the page
// and tells observers when the page changed. A removed current page sends the user to the stage.
std::shared_ptr<Pages> Pages::make(std::shared_ptr<ContributionRegistry> registry,
                                   std::function<void(const std::string&, const std::string&)> log) {
    auto pages = std::make_shared<Pages>(Key{}, registry, std::move(log));
    pages->registryObservation_ = registry->observe(
        [weak = std::weak_ptr<Pages>(pages)](const ContributionRegistry::Entry& entry,
                                             ContributionRegistry::Change change) {
            if (auto self = weak.lock()) self->pageChanged(entry, change);
        });
    return pages;
}

// The history starts with the stage and is never emptied, so history_[position_] always has a step
// to give.
Pages::Pages(Key, std::shared_ptr<ContributionRegistry> registry,
             std::function<void(const std::string&, const std::string&)> log)
    : registry_(std::move(registry)), log_(std::move(log)), history_{Step{std::string(PagesID::stage), std::nullopt}} {}

Pages::~Pages() {
    if (registryObservation_) registryObservation_();
}

bool Pages::isAvailable(const std::string& page) const {
    // The stage needs no registry entry, which makes it the page to fall back on.
    return page == PagesID::stage || registry_->find(ContributionKind::pages, page) != nullptr;
}

// Steps of unavailable pages are passed over but kept, so they work again if the page returns.
// With stage, a, b at position 2 and a removed, going back yields 0.
std::optional<std::size_t> Pages::nearest(int direction) const {
    std::size_t index = position_;
    // The bound is tested before the step, since an unsigned index below 0 would wrap around.
    while (direction < 0 ? index > 0 : index + 1 < history_.size()) {
        index = direction < 0 ? index - 1 : index + 1;
        if (isAvailable(history_[index].page)) return index;
    }
    return std::nullopt;
}

void Pages::go(Step step) {
    if (!isAvailable(step.page)) {
        log_("page.unknown", step.page + " is not a registered page");
        return;
    }
    const Step& now = history_[position_];
    if (now.page == step.page && now.route == step.route) return;
    // Drops the forward steps: at position 1 of 4, two remain and the new step gets index 2. The
    // reference now must not be used from here on, as push_back() may move the elements.
    history_.resize(position_ + 1);
    history_.push_back(std::move(step));
    moveTo(history_.size() - 1);
}

void Pages::moveTo(std::size_t index) {
    // Copies, not references: the route handler and the observers below may navigate again and
    // change history_.
    const Step before = history_[position_];
    position_ = index;
    const Step now = history_[position_];
    // Skipping steps can land on one equal to the last; the position moves, but nobody needs to be
    // told.
    if (now.page == before.page && now.route == before.route) return;
    if (auto entry = registry_->find(ContributionKind::pages, now.page)) {
        const auto* page = entry->contribution.as<Contribution::Page>();
        if (page->route) {
            // A throwing page handler is only logged, so the move stands and observers still hear
            // of it.
            try {
                page->route(now.route);
            } catch (const std::exception& error) {
                log_("page.routeFailed", now.page + ": " + error.what());
            }
        }
    }
    // A change of route within one page reaches that page's handler alone.
    if (now.page != before.page) observers_.fire(now.page);
}

void Pages::pageChanged(const ContributionRegistry::Entry& entry, ContributionRegistry::Change change) {
    const auto* page = entry.contribution.as<Contribution::Page>();
    if (!page || change != ContributionRegistry::Change::removed) return;
    // Availability is asked again because another entry may still offer the same id. The stage is
    // added as a new step, so the removed page stays behind it in the history.
    if (history_[position_].page == page->id && !isAvailable(page->id)) go(Step{std::string(PagesID::stage), std::nullopt});
}

std::string Pages::current() { return history_[position_].page; }

void Pages::show(const std::string& id) { go(Step{id, std::nullopt}); }

Off Pages::observe(std::function<void(const std::string&)> handler) { return observers_.add(std::move(handler)); }

void Pages::show(const std::string& id, const std::optional<std::string>& route) { go(Step{id, route}); }

void Pages::push(const std::optional<std::string>& route) { go(Step{history_[position_].page, route}); }

std::optional<std::string> Pages::route() { return history_[position_].route; }

bool Pages::canGoBack() { return nearest(-1).has_value(); }

bool Pages::canGoForward() { return nearest(+1).has_value(); }

void Pages::back() {
    if (auto index = nearest(-1)) moveTo(*index);
}

void Pages::forward() {
    if (auto index = nearest(+1)) moveTo(*index);
}

void Pages::setTitle(const std::optional<std::string>& title, const std::string& id) {
    // Setting the same title, or clearing an absent one, fires nothing.
    if (this->title(id) == title) return;
    if (title) titles_.insert_or_assign(id, *title);
    else titles_.erase(id);
    titleObservers_.fire(id);
}

Off Pages::observeTitles(std::function<void(const std::string& id)> handler) {
    return titleObservers_.add(std::move(handler));
}

std::optional<std::string> Pages::title(const std::string& id) {
    auto found = titles_.find(id);
    if (found == titles_.end()) return std::nullopt;
    return found->second;
}

}  // namespace vexo::host

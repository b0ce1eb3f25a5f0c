// In-memory pages with history.

#include "Testing/FakePages.h"

namespace vexo::testing {

// Keeps a browser-like history: a list of steps, each a page with an optional route, and the
// position of the current one. A new step cuts off everything after the current position: from A,
// B, C at B, going to D leaves A, B, D. Observers hear only of a changed page, and only once the
// position has moved. The history must hold at least one step, since the current one is read
// unchecked.
void FakePages::go(Step step) {
    std::string before = history_[position_].page;
    history_.resize(position_ + 1);
    history_.push_back(std::move(step));
    position_ = history_.size() - 1;
    if (history_[position_].page != before) observers_.fire(history_[position_].page);
}

// Leaves the steps themselves alone, so forward still works after back. The index isn't checked
// here; back and forward do that first.
void FakePages::moveTo(std::size_t index) {
    std::string before = history_[position_].page;
    position_ = index;
    if (history_[position_].page != before) observers_.fire(history_[position_].page);
}

std::string FakePages::current() {
    calls.push_back("current");
    return history_[position_].page;
}

void FakePages::show(const std::string& id) {
    calls.push_back("show");
    go({id, std::nullopt});
}

Off FakePages::observe(std::function<void(const std::string&)> handler) {
    calls.push_back("observe");
    return observers_.add(std::move(handler));
}

void FakePages::show(const std::string& id, const std::optional<std::string>& route) {
    calls.push_back("show(route:)");
    go({id, route});
}

// The page stays the same, so observers aren't told, yet the step is one that back can undo.
void FakePages::push(const std::optional<std::string>& route) {
    calls.push_back("push");
    go({history_[position_].page, route});
}

std::optional<std::string> FakePages::route() {
    calls.push_back("route");
    return history_[position_].route;
}

bool FakePages::canGoBack() {
    calls.push_back("canGoBack");
    return position_ > 0;
}

bool FakePages::canGoForward() {
    calls.push_back("canGoForward");
    // Adding to the position avoids subtracting from an unsigned size.
    return position_ + 1 < history_.size();
}

void FakePages::back() {
    calls.push_back("back");
    if (position_ > 0) moveTo(position_ - 1);
}

void FakePages::forward() {
    calls.push_back("forward");
    if (position_ + 1 < history_.size()) moveTo(position_ + 1);
}

// Titles belong to page ids, not to history steps, so they outlast steps that are cut off.
void FakePages::setTitle(const std::optional<std::string>& title, const std::string& id) {
    calls.push_back("setTitle");
    if (title) titles_[id] = *title;
    else titles_.erase(id);
}

std::optional<std::string> FakePages::title(const std::string& id) {
    calls.push_back("title");
    auto found = titles_.find(id);
    return found == titles_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

}  // namespace vexo::testing

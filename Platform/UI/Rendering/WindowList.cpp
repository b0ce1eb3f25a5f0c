// The list of open windows.

#include "UI/WindowList.h"

#include <algorithm>

namespace vexo::ui {

// Tracks windows in one list for the whole process, through weak pointers, so being listed keeps
// no window alive. Windows stay in the order they were added, and readers get only those still
// living. List changes and raises go to separate observers.
WindowList& WindowList::shared() {
    static WindowList list;
    return list;
}

void WindowList::add(const std::shared_ptr<NativeWindow>& window) {
    std::erase_if(windows_, [](const std::weak_ptr<NativeWindow>& weak) { return weak.expired(); });
    if (std::ranges::any_of(windows_, [&](const std::weak_ptr<NativeWindow>& weak) { return weak.lock() == window; }))
        return;
    windows_.push_back(window);
    observers_.fire();
}

void WindowList::raise(const std::shared_ptr<NativeWindow>& window) {
    // Adding first means a raised window is listed before the raise is announced; one already
    // listed keeps its place. The window must not be null, as it is dereferenced next.
    add(window);
    raisedObservers_.fire(*window);
}

void WindowList::remove(const NativeWindow& window) {
    auto gone = std::erase_if(windows_, [&](const std::weak_ptr<NativeWindow>& weak) {
        auto live = weak.lock();
        // Expired entries go too, so observers may fire even when `window` itself was not listed.
        return !live || live.get() == &window;
    });
    if (gone) observers_.fire();
}

std::vector<std::shared_ptr<NativeWindow>> WindowList::windows() const {
    std::vector<std::shared_ptr<NativeWindow>> open;
    for (const auto& weak : windows_)
        if (auto window = weak.lock()) open.push_back(std::move(window));
    return open;
}

std::shared_ptr<NativeWindow> WindowList::find(std::string_view identifier) const {
    for (const auto& window : windows())
        if (window->identifier == identifier) return window;
    return nullptr;
}

rt::Off WindowList::observe(std::function<void()> changed) { return observers_.add(std::move(changed)); }

rt::Off WindowList::observeRaised(std::function<void(const NativeWindow&)> raised) {
    return raisedObservers_.add(std::move(raised));
}

}  // namespace vexo::ui

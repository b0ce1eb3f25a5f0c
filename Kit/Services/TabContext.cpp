// Tab contexts: saved state, titles and the restorable parts of a tab's view state.

#include "Kit/TabContext.h"

#include "Kit/PluginScope.h"
#include "Kit/Restoration.h"

#include "UI/NativeScrollView.h"

#include <utility>

namespace vexo {

// Keeps a tab's saved state and the parts of its view that can be restored. State is saved at once
// or read lazily when next asked for. Each part registers a save and a restore function under a
// key; restoring waits until the view is placed and happens at most once per key. Capturing asks
// the parts for fresh bytes and merges them into the saved view state. This overload is for
// callers without view state and passes an empty change callback.
std::shared_ptr<TabContext> TabContext::make(TabInfo tab, std::shared_ptr<PluginScope> scope,
                                             std::optional<Data> state,
                                             std::function<void(const std::optional<Data>&)> save,
                                             std::function<void(const std::string&)> setTitle) {
    return make(std::move(tab), std::move(scope), std::move(state), std::nullopt, std::move(save), std::move(setTitle),
                [] {});
}

// The context has to be owned by a shared_ptr, since its callbacks are built from
// weak_from_this().
std::shared_ptr<TabContext> TabContext::make(TabInfo tab, std::shared_ptr<PluginScope> scope,
                                             std::optional<Data> state, std::optional<ViewState> viewState,
                                             std::function<void(const std::optional<Data>&)> save,
                                             std::function<void(const std::string&)> setTitle,
                                             std::function<void()> viewStateChanged) {
    return std::make_shared<TabContext>(Key{}, std::move(tab), std::move(scope), std::move(state),
                                        std::move(viewState), std::move(save), std::move(setTitle),
                                        std::move(viewStateChanged));
}

// A missing view state becomes an empty map, so later code needs no separate null case.
TabContext::TabContext(Key, TabInfo tab, std::shared_ptr<PluginScope> scope, std::optional<Data> state,
                       std::optional<ViewState> viewState, std::function<void(const std::optional<Data>&)> save,
                       std::function<void(const std::string&)> setTitle, std::function<void()> viewStateChanged)
    : tab_(std::move(tab)), scope_(std::move(scope)), state_(std::move(state)), saveState_(std::move(save)),
      updateTitle_(std::move(setTitle)), savedView_(viewState.value_or(ViewState{})),
      viewDirty_(std::move(viewStateChanged)) {}

TabContext::~TabContext() = default;

const std::optional<Data>& TabContext::state() const {
    // The pending reader is cleared before it runs. If it calls state() itself, it gets the
    // previous state instead of starting over.
    if (unread_) state_ = std::exchange(unread_, {})();
    return state_;
}

void TabContext::save(const std::optional<Data>& state) {
    // An explicit save replaces a pending lazy read; otherwise the next state() call would
    // overwrite the value just saved.
    unread_ = {};
    state_ = state;
    if (saveState_) saveState_(state);
}

// Only the newest reader is kept, and saveState_ isn't called here. The view-state callback
// signals that something changed, and the value is produced when state() is called.
void TabContext::saveLazily(std::function<std::optional<Data>()> read) {
    unread_ = std::move(read);
    viewStateDidChange();
}

void TabContext::setTitle(const std::string& title) {
    if (updateTitle_) updateTitle_(title);
}

void TabContext::viewStateDidChange() {
    if (viewDirty_) viewDirty_();
}

void TabContext::restoresScroll(const std::shared_ptr<ui::NativeScrollView>& scrollView, const std::string& key) {
    const std::shared_ptr<ui::NativeClipView>& clip = scrollView->contentView();
    clip->postsBoundsChangedNotifications = true;
    // The scope ends the observer, and the weak pointer lets the tab go earlier.
    scope_->onDispose(clip->onBoundsChange([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->viewStateDidChange();
    }));
    std::weak_ptr<ui::NativeClipView> weakClip = clip;
    std::weak_ptr<ui::NativeScrollView> weakScroll = scrollView;
    restorable<ScrollOffset>(
        key,
        [weakClip]() -> std::optional<ScrollOffset> {
            auto live = weakClip.lock();
            if (!live) return std::nullopt;
            return ScrollOffset::from(live->boundsOrigin());
        },
        [weakScroll](ScrollOffset offset) {
            auto live = weakScroll.lock();
            if (!live) return;
            // Laid out first, so a document that grows in layout reaches the offset.
            if (std::shared_ptr<ui::NativeView> document = live->documentView()) document->layoutSubtreeIfNeeded();
            live->contentView()->scroll(offset.point());
            // Brings the scroll view's scrollers in line with the clip view, which was moved
            // directly.
            live->reflectScrolledClipView(*live->contentView());
        });
}

// A part added under an existing key replaces the old one. After placement it is applied at once,
// because viewWasPlaced() won't run its loop again.
void TabContext::addPart(const std::string& key, Part part) {
    parts_.insert_or_assign(key, std::move(part));
    scope_->onDispose([weak = weak_from_this(), key] {
        if (auto self = weak.lock()) self->parts_.erase(key);
    });
    if (isPlaced_) apply(key);
}

void TabContext::apply(const std::string& key) {
    // Each key is applied once, so a part registered again doesn't throw the user back to the old
    // position.
    if (applied_.contains(key)) return;
    auto part = parts_.find(key);
    if (part == parts_.end()) return;
    // Marked before restoring, so a nested call can't restore twice, and marked even when nothing
    // was saved. A key without a part returned above and can still be applied later.
    applied_.insert(key);
    auto saved = savedView_.find(key);
    if (saved != savedView_.end()) part->second.restore(saved->second);
}

void TabContext::viewWasPlaced() {
    if (isPlaced_) return;
    // Set before the loop, so a part added during a restore applies itself.
    isPlaced_ = true;
    // The keys are copied because a restore function may add or remove parts, which could
    // invalidate an iterator over parts_.
    std::vector<std::string> keys;
    for (const auto& [key, part] : parts_) keys.push_back(key);
    for (const std::string& key : keys) apply(key);
}

std::optional<TabContext::ViewState> TabContext::captureViewState() {
    for (const auto& [key, part] : parts_) {
        // A part that hasn't been restored yet would report its initial state. Its saved bytes are
        // kept: with "list" saved and the view not yet placed, "list" passes through unchanged.
        if (!applied_.contains(key) && savedView_.contains(key)) continue;
        std::optional<Data> bytes = part.save ? part.save() : std::nullopt;
        // No bytes means the part has nothing to remember, so its old entry goes too. Saved keys
        // that have no part at the moment aren't visited and survive.
        if (bytes) savedView_.insert_or_assign(key, std::move(*bytes));
        else savedView_.erase(key);
    }
    if (savedView_.empty()) return std::nullopt;
    return savedView_;
}

}  // namespace vexo

#pragma once

// What a tab type's view is built with: the tab, a scope of the tab's own (a child of the plug-in's
// scope, which the host disposes when the tab closes or its view goes, so timers, observers and
// tasks the view started there end with it), the tab's saved state with
// the callbacks that save it and retitle the tab, and the named parts of the tab's view state
// (scroll positions, selections) that the host captures when it saves the window and hands back
// when it builds the tab again. The host makes one per tab it shows, through std::shared_ptr.
// Main thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/TabInfo.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vexo {

class VEXO_EXPORT TabContext : public std::enable_shared_from_this<TabContext> {
    struct Key {};

public:
    using ViewState = std::map<std::string, Data>;

    // One restorable part of the view state.
    struct Part {
        std::function<std::optional<Data>()> save;
        std::function<void(const Data&)> restore;
    };

    static std::shared_ptr<TabContext> make(TabInfo tab, std::shared_ptr<PluginScope> scope, std::optional<Data> state,
                                            std::function<void(const std::optional<Data>&)> save,
                                            std::function<void(const std::string&)> setTitle);
    // For a tab the host restores: with the view state it captured before (nothing: none) and the
    // callback through which the view tells that its view state changed.
    static std::shared_ptr<TabContext> make(TabInfo tab, std::shared_ptr<PluginScope> scope, std::optional<Data> state,
                                            std::optional<ViewState> viewState,
                                            std::function<void(const std::optional<Data>&)> save,
                                            std::function<void(const std::string&)> setTitle,
                                            std::function<void()> viewStateChanged);
    TabContext(Key, TabInfo tab, std::shared_ptr<PluginScope> scope, std::optional<Data> state,
               std::optional<ViewState> viewState, std::function<void(const std::optional<Data>&)> save,
               std::function<void(const std::string&)> setTitle, std::function<void()> viewStateChanged);
    ~TabContext();

    const TabInfo& tab() const { return tab_; }
    const std::shared_ptr<PluginScope>& scope() const { return scope_; }
    // The state as last saved; one saved lazily is read now.
    const std::optional<Data>& state() const;

    // Sets the state and hands the same bytes to the host.
    void save(const std::optional<Data>& state);
    // Sets the state without making its bytes: `read` makes them when they are next needed (by
    // `state()`, or by the host, which reads a lazily saved state when it writes its workspace or
    // the tab's view goes), so a view whose state changes with every key pays for the bytes once a
    // write rather than once a key. The host is told of it as of a change of the view state.
    void saveLazily(std::function<std::optional<Data>()> read);
    // Whether a state saved lazily is still unread.
    bool hasUnreadState() const { return static_cast<bool>(unread_); }
    void setTitle(const std::string& title);

    // Registers the view-state part `key`: `save` gives the value to keep (written as JSON with
    // sorted keys; nothing or a value that cannot be written drops the key), `restore` receives the
    // saved value once the tab is placed (bytes that do not decode as T are ignored). A later
    // registration under the same key replaces the part; the part goes when the scope is disposed.
    template <JSONEncodable T>
        requires JSONDecodable<T>
    void restorable(const std::string& key, std::function<std::optional<T>()> save, std::function<void(T)> restore) {
        Part part;
        part.save = [save = std::move(save)]() -> std::optional<Data> {
            std::optional<T> value = save();
            if (!value) return std::nullopt;
            try {
                return encodeJSON(*value, JSONKeys::sorted);
            } catch (const EncodingError&) {
                return std::nullopt;
            }
        };
        part.restore = [restore = std::move(restore)](const Data& bytes) {
            std::optional<T> value;
            try {
                value = decodeJSON<T>(bytes);
            } catch (const DecodingError&) {
                return;
            }
            restore(std::move(*value));
        };
        addPart(key, std::move(part));
    }

    // Tells the host that the view state changed, so that it captures it again.
    void viewStateDidChange();

    // Keeps a native scroll view's position in the view state under `key` (a ScrollOffset): every
    // move of its clip view marks the view state changed (until the scope is disposed); a capture
    // takes the clip view's offset, a restore lays the document out and then scrolls to the saved
    // offset. Neither keeps the scroll view alive: once it is gone, captures give nothing for the
    // key and restores do nothing.
    void restoresScroll(const std::shared_ptr<ui::NativeScrollView>& scrollView, const std::string& key);

    // The saved part `key` decoded as T; nothing when absent or undecodable.
    template <JSONDecodable T>
    std::optional<T> restoredViewState(const std::string& key) const {
        auto found = savedView_.find(key);
        if (found == savedView_.end()) return std::nullopt;
        try {
            return decodeJSON<T>(found->second);
        } catch (const DecodingError&) {
            return std::nullopt;
        }
    }

    // The view-state parts for the host to keep, or nothing when there are none. A part whose saved
    // bytes its view has not taken yet keeps them; parts without a registration keep theirs.
    std::optional<ViewState> captureViewState();
    // Called by the host once the tab's view is in a window: hands every part its saved bytes.
    void viewWasPlaced();

private:
    void addPart(const std::string& key, Part part);
    void apply(const std::string& key);

    TabInfo tab_;
    std::shared_ptr<PluginScope> scope_;
    mutable std::optional<Data> state_;
    mutable std::function<std::optional<Data>()> unread_;
    std::function<void(const std::optional<Data>&)> saveState_;
    std::function<void(const std::string&)> updateTitle_;
    ViewState savedView_;
    std::map<std::string, Part> parts_;
    std::set<std::string> applied_;
    bool isPlaced_ = false;
    std::function<void()> viewDirty_;
};

}  // namespace vexo

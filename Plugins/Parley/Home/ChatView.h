#pragma once

// The page of one agent thread (`ChatView`): the transcript as display rows, the last 120 at first
// with "Show earlier messages" above them, the reply still streaming, the messages not yet in the
// transcript and the working row, kept pinned to the bottom while the user has not scrolled away;
// below it the prompt the agent waits on, the last error, and the composer, or for a thread this
// plug-in cannot write to, a footer that points to its terminal (`ReadOnlyFooter`). `RowView` draws
// one display row and is skipped while its inputs stay equal. Main thread.

#include "Home/BubbleJoin.h"
#include "Home/Row.h"
#include "Home/RowCache.h"

#include "UI/Scrolling.h"
#include "UI/State.h"
#include "UI/View.h"

#include "Base/Dates.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vexo::parley {

class Chat;
class ChatStore;

struct ChatView {
    static constexpr int window = 120;
    // Within this many points of the end the view counts as at the bottom.
    static constexpr double nearEnd = 24;
    // Content that grows less than this while pinned scrolls with an animation; more jumps.
    static constexpr double animatedGrowth = 600;
    static constexpr std::chrono::milliseconds pinSettle{300};
    static constexpr double pinSeconds = 0.22;

    std::shared_ptr<ChatStore> store;
    std::shared_ptr<Chat> chat;
    std::optional<std::string> intro;
    std::string placeholder = "Reply";
    std::int64_t focusSignal = 0;
    bool focusWhenShown = true;
    double margin = 28;

    ui::State<ui::ScrollPosition> position{ui::ScrollPosition{}};
    ui::State<bool> atBottom{true};
    ui::State<int> shown{window};
    ui::State<bool> userScrolling{false};
    ui::State<std::shared_ptr<RowCache>> cache{std::make_shared<RowCache>()};
    ui::State<std::optional<std::string>> noFolder{std::nullopt};
    ui::State<base::Date> pinnedUntil{base::Date::min()};

    ui::View body() const;

    // Moves to the bottom edge; an animated move first holds `atBottom` for 0.3 s.
    void pin(bool animated) const;
    // What the page does when the scroll geometry changes from `old` to `now`.
    void geometryChanged(const ui::ScrollMetrics& old, const ui::ScrollMetrics& now) const;
    static bool nearBottom(const ui::ScrollMetrics& metrics);

private:
    ui::View conversation() const;
    ui::View bottom() const;
};

struct RowView {
    std::shared_ptr<ChatStore> store;
    std::shared_ptr<Chat> chat;
    Row row;
    bool live = false;
    BubbleJoin join;

    ui::View body() const;

    friend bool operator==(const RowView&, const RowView&) = default;
};

}  // namespace vexo::parley

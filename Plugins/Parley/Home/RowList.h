#pragma once

// The thread page's display rows from the first one shown to the last, each drawn by a `RowView`.
// The rows go in runs of `runLength`, counted from the transcript's first row so a run keeps its
// rows while the page shows more of them: a run whose row views all equal those shown before is
// skipped whole, so appending to a long transcript builds the views of its last run only. The
// list itself is skipped while its inputs and what it read stay as they were, as when the page
// only moves its scroll position. Main thread.

#include "Home/ChatView.h"

#include "UI/View.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vexo::parley {

class Chat;
class ChatStore;
class RowCache;

struct RowList {
    static constexpr std::size_t runLength = 64;

    std::shared_ptr<ChatStore> store;
    std::shared_ptr<Chat> chat;
    std::shared_ptr<RowCache> cache;
    int shown = ChatView::window;
    // Per unsent bubble drawn after the rows, whether it carries a note; whether the live reply
    // stands between the rows and those bubbles.
    std::vector<bool> notes;
    bool tail = false;

    ui::View body() const;

    friend bool operator==(const RowList&, const RowList&) = default;
};

struct RowRun {
    std::vector<RowView> rows;

    ui::View body() const;

    friend bool operator==(const RowRun&, const RowRun&) = default;
};

}  // namespace vexo::parley

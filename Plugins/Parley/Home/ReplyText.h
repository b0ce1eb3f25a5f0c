#pragma once

// The markdown of a reply row, skipped while the row holds the same reply: a row that changes
// only around its text (it no longer ends the turn) neither parses nor draws the text again.
// Main thread.

#include "Home/Row.h"

#include "UI/View.h"

namespace vexo::parley {

struct ReplyText {
    SharedEntry entry;

    ui::View body() const;

    friend bool operator==(const ReplyText& a, const ReplyText& b);
};

}  // namespace vexo::parley

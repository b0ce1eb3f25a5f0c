#pragma once

// A message as a bubble at the trailing edge of the page: one the transcript holds
// (`UserBubble`), or one sent from here that it does not show yet (`PendingBubble`), with the line
// that says where it stands and, when sending failed, "Retry" and "Discard". The text shows
// verbatim; a copy button appears while the pointer is over the row. Main thread.

#include "Chat/Pending.h"
#include "Home/BubbleJoin.h"

#include "Transcripts/Entry.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::parley {

class Chat;

struct UserBubble {
    std::string text;
    // The pictures the message carried, shown as a grid above its text.
    std::vector<transcripts::Picture> images;
    std::optional<std::string> note;
    BubbleJoin join;
    ui::State<bool> hover{false};
    ui::State<bool> copied{false};

    ui::View body() const;
};

struct PendingBubble {
    std::shared_ptr<Chat> chat;
    Pending pending;
    BubbleJoin join;
    // Read from the picture files the message mentions, off the main thread, once it appears.
    ui::State<std::vector<transcripts::Picture>> pictures;

    ui::View body() const;

    // The status line, or none once the agent has the message and nothing holds it.
    static std::optional<std::string> note(const Pending& pending);
};

// The copy button's feedback: sets `copied` and clears it 1.2 s later on the main loop.
void flashCopied(ui::State<bool> copied);

}  // namespace vexo::parley

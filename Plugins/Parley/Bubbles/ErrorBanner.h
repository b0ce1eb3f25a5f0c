#pragma once

// The line that shows a thread's last error under its conversation: a warning sign, the text in
// at most three lines, and a button that dismisses it (clearing the thread's error). Main thread.

#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::parley {

class Chat;

struct ErrorBanner {
    std::shared_ptr<Chat> chat;
    std::string error;

    ui::View body() const;
};

}  // namespace vexo::parley

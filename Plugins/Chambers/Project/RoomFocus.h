#pragma once

// The sidebar's Room panel: `RoomFocus` follows the host's focused project and whether someone is
// signed in; `RoomFocusView` shows the Room section of that project without the card's frame, a
// new section (and model) for each project. Main thread.

#include "RoomHub.h"

#include "Runtime/Observable.h"

#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace chambers {

class RoomFocus {
public:
    // Synced at once.
    explicit RoomFocus(std::shared_ptr<vexo::PluginScope> scope);

    vexo::rt::Observable<std::optional<std::string>> project;
    vexo::rt::Observable<bool> signedIn{false};

    void sync();

private:
    std::shared_ptr<vexo::PluginScope> scope_;
};

struct RoomFocusView {
    std::shared_ptr<RoomFocus> focus;
    std::shared_ptr<RoomHub> hub;
    std::function<void(const std::string&)> open;

    vexo::ui::View body() const;
};

}  // namespace chambers

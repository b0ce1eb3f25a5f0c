#pragma once

// The chooser a window tab shows while the person decides which window to mirror: the windows that
// can be mirrored, grouped by process, narrowed by a typed query, kept in a steady order while the
// listing is refreshed once a second, chosen with the pointer or the keyboard. It hands the choice,
// a wish to open an application, or the person's retreat to its host. Main thread.

#include "Kit/MirrorWindow.h"

#include "UI/Scrolling.h"
#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace reflector {

class MirrorServices;

struct WindowPicker {
    std::function<void(const vexo::MirrorWindow&)> pick;
    std::function<void()> openApp;
    std::function<void()> cancel;
    std::shared_ptr<MirrorServices> mirrors;

    // The listing in display order, from the listing taken when the picker was made.
    vexo::ui::State<std::vector<vexo::MirrorWindow>> windows;
    vexo::ui::State<std::string> query;
    vexo::ui::State<std::optional<std::uint32_t>> selection;
    vexo::ui::State<bool> fieldFocused{false};
    vexo::ui::State<vexo::ui::ScrollPosition> scroll;

    WindowPicker(std::function<void(const vexo::MirrorWindow&)> pick, std::function<void()> openApp,
                 std::function<void()> cancel, std::shared_ptr<MirrorServices> mirrors);
    vexo::ui::View body() const;

private:
    vexo::ui::View header() const;
    vexo::ui::View list(const std::vector<vexo::MirrorWindow>& shown) const;
};

}  // namespace reflector

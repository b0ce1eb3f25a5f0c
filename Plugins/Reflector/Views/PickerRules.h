#pragma once

// The window picker's rules, apart from its view: which windows a query shows, how they group by
// process, how a fresh listing merges into the shown order, and where the arrow keys and Return
// lead. Windows are told apart by their window id throughout. Pure functions, any thread.

#include "Kit/MirrorWindow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reflector {

// The windows of one process, labelled with the name of its first window's application.
struct PickerGroup {
    std::string app;
    std::int32_t pid = 0;
    std::vector<vexo::MirrorWindow> windows;
    friend bool operator==(const PickerGroup&, const PickerGroup&) = default;
};

// `previous` in its order with each window's description from `now`, less the windows `now` lacks,
// then the windows new in `now` in their order. A window keeps its place while it exists.
std::vector<vexo::MirrorWindow> keepingOrder(const std::vector<vexo::MirrorWindow>& previous,
                                             const std::vector<vexo::MirrorWindow>& now);

// The windows whose application name, title or bundle id holds the query (trimmed of horizontal
// space, any case); every window for a blank query.
std::vector<vexo::MirrorWindow> shownWindows(const std::vector<vexo::MirrorWindow>& windows, const std::string& query);

// One group per process, in the order of each process's first window.
std::vector<PickerGroup> groupedWindows(const std::vector<vexo::MirrorWindow>& shown);

// The window Return picks: the selected one when shown, else the first shown; none when none is.
std::optional<vexo::MirrorWindow> submittedWindow(const std::vector<vexo::MirrorWindow>& shown,
                                                  std::optional<std::uint32_t> selection);

}  // namespace reflector

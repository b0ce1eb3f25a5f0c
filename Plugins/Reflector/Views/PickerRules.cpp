// The window picker's filtering, grouping, order keeping and keyboard moves.

#include "Views/PickerRules.h"

#include "Base/TextCase.h"
#include "UI/SelectableList.h"

#include <algorithm>
#include <map>

namespace reflector {

using vexo::MirrorWindow;

// Holds the list steps behind the picker: a fresh listing is merged into the old order, filtered
// by the query, then grouped for display, and Return chooses from the filtered list. In the merge,
// previous ids 3, 1, 2 and fresh ids 1, 4, 3 give 3, 1, 4.
std::vector<MirrorWindow> keepingOrder(const std::vector<MirrorWindow>& previous, const std::vector<MirrorWindow>& now) {
    std::map<std::uint32_t, const MirrorWindow*> waiting;
    for (const MirrorWindow& window : now) waiting.emplace(window.windowID, &window);  // the first of an id stays
    std::vector<MirrorWindow> merged;
    merged.reserve(now.size());
    for (const MirrorWindow& window : previous) {
        auto found = waiting.find(window.windowID);
        if (found == waiting.end()) continue;
        merged.push_back(*found->second);
        // Erasing keeps the second loop from adding the window again, and an id repeated in
        // `previous` from appearing twice.
        waiting.erase(found);
    }
    for (const MirrorWindow& window : now) {
        auto found = waiting.find(window.windowID);
        if (found == waiting.end() || found->second != &window) continue;
        merged.push_back(window);
        waiting.erase(found);
    }
    return merged;
}

std::vector<MirrorWindow> shownWindows(const std::vector<MirrorWindow>& windows, const std::string& query) {
    const std::string needle = vexo::base::lowercased(vexo::base::trimHorizontalSpace(query));
    if (needle.empty()) return windows;
    // Matches anywhere in the text, so "edit" finds "Text Editor".
    auto holds = [&](const std::string& text) { return vexo::base::lowercased(text).find(needle) != std::string::npos; };
    std::vector<MirrorWindow> shown;
    for (const MirrorWindow& window : windows)
        if (holds(window.appName) || holds(window.title) || (window.bundleID && holds(*window.bundleID)))
            shown.push_back(window);
    return shown;
}

std::vector<PickerGroup> groupedWindows(const std::vector<MirrorWindow>& shown) {
    std::vector<PickerGroup> groups;
    for (const MirrorWindow& window : shown) {
        // Searches all groups, not just the last, so windows of one process join even when others
        // lie between: pids 7, 9, 7 give group 7 with two windows, then group 9 with one.
        auto group = std::ranges::find(groups, window.pid, &PickerGroup::pid);
        if (group == groups.end()) group = groups.insert(groups.end(), PickerGroup{window.appName, window.pid, {}});
        group->windows.push_back(window);
    }
    return groups;
}

std::optional<MirrorWindow> submittedWindow(const std::vector<MirrorWindow>& shown, std::optional<std::uint32_t> selection) {
    // A selection that has closed or been filtered out falls through to the first window shown.
    if (selection)
        if (auto found = std::ranges::find(shown, *selection, &MirrorWindow::windowID); found != shown.end()) return *found;
    if (shown.empty()) return std::nullopt;
    return shown.front();
}

}  // namespace reflector

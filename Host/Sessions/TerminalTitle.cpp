// A plain terminal tab's title.

#include "Sessions/TerminalTitle.h"

#include "Base/UserFolders.h"

#include <filesystem>

namespace vexo::host {

std::string folderTitle(const std::string& folder) {
    // Normalizing keeps a trailing slash, which leaves the path without a file name: "/work/src/"
    // becomes "/work/src" one line down and gives "src". The root has no relative part and stays
    // whole.
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    try {
        if (path == std::filesystem::path(base::homeFolder()).lexically_normal()) return "~";
    } catch (const std::exception&) {
        // No home folder known: the folder's own name.
    }
    if (path.empty() || path == path.root_path()) return "/";
    return path.filename().string();
}

TerminalTitle::TerminalTitle(std::string folder) : folder_(std::move(folder)) {}

std::optional<std::string> TerminalTitle::take(const TerminalEvent& event) {
    // Starts from the title last shown, so an event that changes nothing falls through to the
    // comparison below and returns nothing.
    std::string title = shown_;
    if (const auto* set = std::get_if<TerminalEvent::Title>(&event.value)) {
        if (!set->title.empty()) title = set->title;
    } else if (const auto* program = std::get_if<TerminalEvent::Program>(&event.value)) {
        shellInFront_ = program->own;
        title = program->own ? folderTitle(folder_) : program->name;
    } else if (const auto* folder = std::get_if<TerminalEvent::WorkingDirectory>(&event.value)) {
        folder_ = folder->path;
        // While a program is in front, a new folder is only remembered; its name shows once the
        // shell is back.
        if (shellInFront_) title = folderTitle(folder_);
    }
    if (title.empty() || title == shown_) return std::nullopt;
    shown_ = title;
    return title;
}

}  // namespace vexo::host

#pragma once

// The kit's share of moving an agent thread to another project: where Claude Code keeps a thread's
// transcript and how it is moved into another folder's place (`ClaudeThreadFiles`), the message the
// moved agent is told, and the items of the "move to project" menu (`MoveToProjectItems`). The move
// itself is asked of the host (ThreadsAccess::move), which hands it to the installed mover.
//
// ClaudeThreadFiles is plain functions on the file system, any thread. MoveToProjectItems is
// main-thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/Projects.h"
#include "Kit/ThreadMoveError.h"
#include "Kit/URL.h"

#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

struct VEXO_EXPORT ClaudeThreadFiles {
    // The Claude Code configuration folder: $CLAUDE_CONFIG_DIR as written when it is set and not
    // empty, else ".claude" in the home folder. Read on every call.
    static URL home();
    // The folder key of a working folder: every character that is not an ASCII letter or digit
    // becomes one "-" ("/Users/a/my.app" gives "-Users-a-my-app").
    static std::string dir(std::string_view folder);
    // home/projects/<key of folder>/<id>.jsonl. Nothing for an id that is not one plain file name
    // (empty, ".", "..", or holding "/" or NUL), so an id from outside never reaches another path.
    static std::optional<URL> transcript(std::string_view id, std::string_view folder, const URL& home);
    // Moves the transcript into the new folder's place and gives its new URL. Refuses with a
    // ThreadMoveError (touching nothing) when it is already filed there, when no file is at
    // `current`, when something is at the destination, or when the id is not a plain file name;
    // file-system failures throw std::filesystem::filesystem_error. A companion folder beside the
    // transcript (its name without ".jsonl") moves along and leaves a link at its old place, unless
    // the new place is taken; its failures are ignored.
    static URL relocate(const URL& current, std::string_view id, std::string_view folder, const URL& home);
    // The companion step of relocate for a transcript moved from `current` to `moved`: the folder
    // beside the old place moves beside the new one and leaves a link, unless the new place is
    // taken. Failures are ignored.
    static void moveCompanion(const URL& current, const URL& moved);
    // The message told to an agent whose thread moved from `from` to `to`.
    static std::string note(const std::optional<std::string>& from, const std::string& to);
};

// The "move to project" menu items of a thread: a view made only of menu items, for its user to
// place inside a menu. One item per project it offers (labelled by name, or "name — ~/parent"
// when names repeat), a divider when it offers any, then "Other Folder…", which asks for a folder
// in a panel. Choosing starts the move; a move that fails shows an alert, "Couldn't move" and the
// thread's title, with the error's text. The entries are computed afresh each time it is drawn.
class VEXO_EXPORT MoveToProjectItems {
public:
    struct Entry {
        std::string label;  // the project's name, or "name — ~/parent" when names repeat
        std::string path;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static constexpr std::string_view otherFolderLabel = "Other Folder…";
    static constexpr std::string_view panelPrompt = "Move Here";

    MoveToProjectItems(std::shared_ptr<PluginScope> scope, std::string thread, std::string title,
                       std::optional<std::string> folder);

    const std::string& thread() const { return thread_; }
    const std::string& title() const { return title_; }
    const std::optional<std::string>& folder() const { return folder_; }

    // The shown projects that are not bases, less the thread's current project, sorted by name
    // (case-insensitive, stable).
    std::vector<Entry> entries() const;
    // "Choose the folder <title> should work in from now on."
    std::string panelMessage() const;
    // Where the folder panel starts: the projects' home folder, when set.
    std::optional<std::string> panelFolder() const;
    // Starts the move to `path` on the main loop, not tied to the scope. On success it logs
    // "thread.move" with "<thread> → <path>: <report>"; on failure it shows the alert.
    void move(const std::string& path) const;
    // Asks for a folder in a panel (folders only, "Move Here"); a chosen folder starts the move.
    void chooseOtherFolder() const;

    ui::View body() const;

private:
    // Held weakly: the items live in views of windows that the scope's host keeps, and the scope
    // holds its host. Once the scope is gone they offer no project and move nothing.
    std::weak_ptr<PluginScope> scope_;
    std::string thread_;
    std::string title_;
    std::optional<std::string> folder_;
};

}  // namespace vexo

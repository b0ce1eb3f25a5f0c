#pragma once

// The model of the sidebar's notes section: the note of the thread on the stage, read when the
// section starts following that thread and written half a second after the last change (an
// emptied note removes its file), and the header's "Save Notes to Repo". It follows the stage only
// when told (at creation and on every focus change). The plug-in owns it; what it registers holds
// it weakly. Main thread.

#include "Kit/Forward.h"
#include "Kit/SidebarSection.h"

#include "Runtime/Observable.h"
#include "Runtime/Off.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace jotter {

class NotesSectionModel final : public std::enable_shared_from_this<NotesSectionModel> {
    struct Key {};

public:
    // Starts with nothing followed, then follows the stage thread at once.
    static std::shared_ptr<NotesSectionModel> make(std::shared_ptr<vexo::PluginScope> scope,
                                                   std::filesystem::path dataFolder);
    NotesSectionModel(Key, std::shared_ptr<vexo::PluginScope> scope, std::filesystem::path dataFolder);
    ~NotesSectionModel();
    NotesSectionModel(const NotesSectionModel&) = delete;
    NotesSectionModel& operator=(const NotesSectionModel&) = delete;

    const vexo::rt::Observable<std::optional<std::string>>& thread() const { return thread_; }
    // The followed thread's folder as the thread list has it now.
    std::optional<std::string> folder() const;
    const vexo::rt::Observable<std::string>& text() const { return text_; }
    const vexo::rt::Observable<std::optional<std::string>>& status() const { return status_; }
    bool hasPendingSave() const { return static_cast<bool>(pending_); }

    // The person's edit: a changed text schedules a save.
    void setText(std::string text);

    // Shows the note of the thread now on the stage; a pending save of the previous thread is
    // written first. A stage thread whose id names no notes file is followed as no thread.
    void follow();
    // Writes a pending save now.
    void flush();
    // Drops a pending save of a deleted thread, so the deletion is not undone by it.
    void threadsDeleted(const std::set<std::string>& threads);
    // Copies the text into "notes.txt" at the root of the thread folder's repository.
    void saveToRepo();
    // The header: the "Save Notes to Repo" action while a thread is followed; nothing otherwise.
    std::optional<vexo::SidebarSectionState> header();

    // The nearest folder at or above `folder` holding an entry ".git" ("/" itself never counts).
    static std::optional<std::string> repoRoot(const std::string& folder);

private:
    void scheduleSave();
    std::optional<std::filesystem::path> file() const;

    std::shared_ptr<vexo::PluginScope> scope_;
    const std::filesystem::path dataFolder_;
    vexo::rt::Observable<std::optional<std::string>> thread_;
    vexo::rt::Observable<std::string> text_;
    vexo::rt::Observable<std::optional<std::string>> status_;
    bool loading_ = false;
    vexo::rt::Off pending_;
};

}  // namespace jotter

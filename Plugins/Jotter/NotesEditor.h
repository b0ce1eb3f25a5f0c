#pragma once

// The editor of one notes tab: a text view in a scroll view over one notes file, saving half a
// second after the last change, with a passing status in the tab's title and the copy of its text
// into "notes.txt" at the root of the repository that holds the tab's folder. Made by the tab's
// view builder and kept by the tab's scope, which writes a pending save when it is disposed.
// Timers and the `git` task hold the editor weakly. Main thread.

#include "NotesState.h"

#include "Kit/Forward.h"

#include "Runtime/Off.h"
#include "Runtime/Task.h"
#include "UI/EditableTextView.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace jotter {

class NotesEditor final : public vexo::ui::TextViewDelegate, public std::enable_shared_from_this<NotesEditor> {
    struct Key {};

public:
    // Reads the file, applies the root scope's theme and follows later themes on the tab's scope,
    // keeps the scroll position and the selection in the tab's view state, and titles the tab.
    static std::shared_ptr<NotesEditor> make(std::shared_ptr<vexo::TabContext> tab, NotesState state,
                                             std::filesystem::path file, std::shared_ptr<vexo::PluginScope> scope);
    NotesEditor(Key, std::shared_ptr<vexo::TabContext> tab, NotesState state, std::filesystem::path file,
                std::shared_ptr<vexo::PluginScope> scope);
    ~NotesEditor() override;
    NotesEditor(const NotesEditor&) = delete;
    NotesEditor& operator=(const NotesEditor&) = delete;

    const std::shared_ptr<vexo::ui::NativeScrollView>& scroll() const { return scroll_; }
    vexo::ui::EditableTextView& textView() const { return *textView_; }
    const std::shared_ptr<vexo::TabContext>& tab() const { return tab_; }
    const NotesState& state() const { return state_; }
    const std::filesystem::path& file() const { return file_; }
    const std::optional<std::string>& status() const { return status_; }
    bool hasPendingSave() const { return static_cast<bool>(pendingSave_); }

    void apply(const vexo::Appearance& appearance);

    void textDidChange(vexo::ui::EditableTextView&) override;
    void textViewDidChangeSelection(vexo::ui::EditableTextView&) override;

    // Writes the whole text to the file now, atomically; a failure is logged and the text stays.
    void save();
    // Saves now when a save is pending.
    void flush();
    // Drops a pending save without saving.
    void discard();
    // Shows the message in the title for three seconds (a newer message keeps its own time).
    void show(const std::string& message);
    // Copies the text as it is now into "notes.txt" at the root of the folder's repository.
    void saveToRepo();

    // The path with the home folder written as "~".
    static std::string tilde(const std::string& path);

private:
    void start();
    void retitle();
    // Finds the repository root of the folder with the kit's guarded git, then writes the text there.
    static vexo::rt::Task<void> exportToRoot(std::weak_ptr<NotesEditor> weak, std::string folder, std::string text);
    void exportText(const std::string& root, const std::string& text);

    std::shared_ptr<vexo::ui::NativeScrollView> scroll_;
    std::shared_ptr<vexo::ui::EditableTextView> textView_;
    std::shared_ptr<vexo::TabContext> tab_;
    NotesState state_;
    std::filesystem::path file_;
    std::shared_ptr<vexo::PluginScope> scope_;
    vexo::rt::Off pendingSave_;
    std::optional<std::string> status_;
};

}  // namespace jotter

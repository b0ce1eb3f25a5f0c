// The notes plug-in's activation: the notes tab type, the sidebar section, the "saveToRepo"
// command and the clean-up after deleted threads.

#include "Jotter.h"

#include "NotesEditor.h"
#include "NotesFiles.h"
#include "NotesKey.h"
#include "NotesState.h"
#include "Section/NotesSection.h"
#include "Section/NotesSectionModel.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/Sidebar.h"
#include "Kit/TabContext.h"
#include "Kit/Workspace.h"

#include "Base/Trash.h"
#include "UI/NativeScrollView.h"

#include <set>
#include <system_error>

namespace jotter {

void Jotter::activate(std::shared_ptr<vexo::PluginScope> scope) {
    scope_ = scope;
    folder_ = notesFolder(*scope);
    workspace_ = scope->workspace();

    std::weak_ptr<Jotter> weak = weak_from_this();
    scope->tabType("notes", "Notes", "note.text", false, false, [weak](std::shared_ptr<vexo::TabContext> tab) {
        auto self = weak.lock();
        return self ? self->notesTab(tab) : vexo::PluginView();
    });

    section_ = NotesSectionModel::make(scope, folder_);
    std::weak_ptr<NotesSectionModel> weakSection = section_;
    vexo::sidebarSection(
        *scope, "notes", "Notes", 30,
        [weakSection]() -> std::optional<vexo::SidebarSectionState> {
            auto model = weakSection.lock();
            return model ? model->header() : std::nullopt;
        },
        [weakSection] { return vexo::ui::View(NotesSection{weakSection}); });
    scope->onFocusedTabChange([weakSection](const std::optional<vexo::TabInfo>&) {
        if (auto model = weakSection.lock()) model->follow();
    });
    // The plug-in has no unload step of its own: its section writes a pending save here, and each
    // notes tab when its own scope goes.
    scope->onDispose([weak] {
        auto self = weak.lock();
        if (!self || !self->section_) return;
        self->section_->flush();
        self->section_.reset();
        self->scope_.reset();
    });

    scope->onThreadsDeleted([weak](const std::vector<std::string>& threads) {
        if (auto self = weak.lock()) self->threadsDeleted(threads);
    });
    // The notes where the person is: a focused notes tab's (its title tells what happened), else
    // those of the thread on the stage (the notes section's status line tells it).
    scope->command(
        "saveToRepo", "Save Notes to Repo", std::nullopt, std::nullopt,
        [weak] {
            auto self = weak.lock();
            return self && (self->focusedEditor() != nullptr || (self->section_ && self->section_->thread().peek()));
        },
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (std::shared_ptr<NotesEditor> editor = self->focusedEditor()) editor->saveToRepo();
            else if (self->section_ && self->section_->thread().peek()) self->section_->saveToRepo();
        });
}

vexo::PluginView Jotter::notesTab(const std::shared_ptr<vexo::TabContext>& tab) {
    NotesState state = NotesState::decode(tab->state());
    // The decoded key is always one plain component, so it always names a file.
    std::filesystem::path file = *notesFile(folder_, state.key);
    std::shared_ptr<NotesEditor> editor = NotesEditor::make(tab, std::move(state), std::move(file), scope_);
    const vexo::UUID id = tab->tab().id;
    editors_[id] = editor;
    std::weak_ptr<Jotter> weak = weak_from_this();
    tab->scope()->onDispose([editor, weak, id] {
        editor->flush();
        if (auto self = weak.lock()) self->editors_.erase(id);
    });
    std::weak_ptr<vexo::ui::NativeScrollView> scroll = editor->scroll();
    return vexo::PluginView::nativeView([scroll]() -> std::shared_ptr<vexo::NativeView> { return scroll.lock(); });
}

void Jotter::threadsDeleted(const std::vector<std::string>& threads) {
    const std::set<std::string> deleted(threads.begin(), threads.end());
    if (section_) section_->threadsDeleted(deleted);
    // A copy: closing a tab disposes its scope, which leaves `editors_`.
    const std::map<vexo::UUID, std::shared_ptr<NotesEditor>> open = editors_;
    for (const auto& [id, editor] : open) {
        if (!deleted.contains(editor->state().key)) continue;
        editor->discard();
        workspace_->closeTab(id);
    }
    const vexo::base::Date now = vexo::MainThread::loop().clock().wallNow();
    for (const std::string& thread : deleted) {
        if (thread == workspaceKey) continue;
        std::optional<std::filesystem::path> file = notesFile(folder_, thread);
        if (!file) continue;  // an id that names no notes file names nothing to trash
        std::error_code missing;
        if (!std::filesystem::exists(std::filesystem::symlink_status(*file, missing))) continue;
        try {
            vexo::base::moveToTrash(*file, now);
        } catch (const std::exception& error) {
            if (scope_) scope_->log("notes.trash.failed", file->string() + ": " + error.what());
        }
    }
}

std::shared_ptr<NotesEditor> Jotter::focusedEditor() {
    std::optional<vexo::TabInfo> focused = workspace_ ? workspace_->focusedTab() : std::nullopt;
    if (!focused) return nullptr;
    auto found = editors_.find(focused->id);
    return found == editors_.end() ? nullptr : found->second;
}

}  // namespace jotter

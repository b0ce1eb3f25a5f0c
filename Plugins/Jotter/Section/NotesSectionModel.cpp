// The notes section's model: following the stage thread, the debounced save and the copy into the
// repository.

#include "Section/NotesSectionModel.h"

#include "NotesFiles.h"
#include "NotesKey.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/Threads.h"
#include "Kit/Workspace.h"

#include "Base/FileIO.h"
#include "Base/RepositoryRoot.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace jotter {

namespace {

using namespace std::chrono_literals;

// Keeps the text of one thread's note in step with its file. follow() writes what is pending for
// the old thread and loads the new one's note, while setText() stores an edit and starts a timer
// that ends in flush(), which writes or removes the file. pending_ holds that timer's cancel
// function and doubles as the sign that something is unsaved. The path is derived from thread_ at
// the moment of writing, so a save must be settled before thread_ changes.
constexpr auto sectionSaveDelay = 500ms;

}  // namespace

std::shared_ptr<NotesSectionModel> NotesSectionModel::make(std::shared_ptr<vexo::PluginScope> scope,
                                                           std::filesystem::path dataFolder) {
    auto model = std::make_shared<NotesSectionModel>(Key{}, std::move(scope), std::move(dataFolder));
    model->follow();
    return model;
}

NotesSectionModel::NotesSectionModel(Key, std::shared_ptr<vexo::PluginScope> scope, std::filesystem::path dataFolder)
    : scope_(std::move(scope)), dataFolder_(std::move(dataFolder)) {}

NotesSectionModel::~NotesSectionModel() {
    // Cancels the timer without writing; an edit still pending is kept only if flush() ran before.
    if (pending_) pending_();
}

void NotesSectionModel::setText(std::string text) {
    // loading_ is true while follow() sets the text, so an editor that hands the loaded text back
    // during that time schedules no save.
    if (text_.set(std::move(text)) && !loading_) scheduleSave();
}

void NotesSectionModel::follow() {
    std::optional<std::string> staged = scope_->workspace()->stageThread();
    if (staged && !isNoteKey(*staged)) staged.reset();
    // Focus changes that leave the thread as it is stop here, so the file is not read again over
    // unsaved typing and the status stays.
    if (staged == thread_.peek()) return;
    // Must come before thread_ changes: file() uses thread_, so a later flush would write the old
    // thread's text into the new thread's note.
    flush();
    thread_.set(staged);
    loading_ = true;
    std::optional<std::filesystem::path> note = file();
    text_.set(note ? readNote(*note) : std::string());
    loading_ = false;
    status_.set(std::nullopt);
}

void NotesSectionModel::flush() {
    if (!pending_) return;
    std::exchange(pending_, {})();
    std::optional<std::filesystem::path> note = file();
    if (!note) return;  // typed while no thread is followed: kept nowhere
    if (text_.peek().empty()) {
        std::error_code ignored;  // an emptied note without a file has nothing to remove
        std::filesystem::remove(*note, ignored);
        return;
    }
    std::error_code ignored;  // a folder that cannot be made fails the write, which is logged
    std::filesystem::create_directories(dataFolder_, ignored);
    try {
        vexo::base::writeFileAtomically(*note, text_.peek());
    } catch (const std::exception& error) {
        scope_->log("notes.save.failed", error.what());
    }
}

void NotesSectionModel::threadsDeleted(const std::set<std::string>& threads) {
    // A pending save belongs to the followed thread, since follow() flushes before it switches;
    // deleting other threads leaves it alone.
    if (pending_ && thread_.peek() && threads.contains(*thread_.peek())) std::exchange(pending_, {})();
}

std::optional<std::string> NotesSectionModel::folder() const {
    if (!thread_.peek()) return std::nullopt;
    for (const vexo::ThreadSummary& summary : scope_->threads()->all())
        if (summary.id == *thread_.peek()) return summary.folder;
    return std::nullopt;
}

void NotesSectionModel::saveToRepo() {
    flush();
    // Read now: a thread just started is listed with its folder only after it came on the stage.
    std::optional<std::string> threadFolder = folder();
    std::optional<std::string> root = threadFolder ? repoRoot(*threadFolder) : std::nullopt;
    if (!root) {
        status_.set("Not in a git repository");
        return;
    }
    try {
        // Copies the text in memory, not the note's file, so a note whose own save failed in
        // flush() can still be exported.
        vexo::base::writeFileAtomically(std::filesystem::path(*root) / "notes.txt", text_.peek());
        status_.set("Saved to notes.txt");
    } catch (const std::exception& error) {
        status_.set(std::string("Couldn't save: ") + error.what());
    }
}

std::optional<vexo::SidebarSectionState> NotesSectionModel::header() {
    if (!thread_.get()) return std::nullopt;
    vexo::SidebarSectionState state;
    state.action = vexo::SidebarSectionAction{"Save Notes to Repo", "square.and.arrow.down",
                                              [weak = weak_from_this()] {
                                                  if (auto model = weak.lock()) model->saveToRepo();
                                              }};
    return state;
}

std::optional<std::string> NotesSectionModel::repoRoot(const std::string& folder) {
    std::optional<std::filesystem::path> root = vexo::base::repositoryRoot(folder);
    if (!root) return std::nullopt;
    return root->string();
}

void NotesSectionModel::scheduleSave() {
    // Restarts the wait: edits at 0 ms and 400 ms give one write at 900 ms, none at 500 ms.
    if (pending_) pending_();
    pending_ = vexo::MainThread::loop().after(sectionSaveDelay, [weak = weak_from_this()] {
        if (auto model = weak.lock()) model->flush();
    });
}

std::optional<std::filesystem::path> NotesSectionModel::file() const {
    if (!thread_.peek()) return std::nullopt;
    return notesFile(dataFolder_, *thread_.peek());
}

}  // namespace jotter

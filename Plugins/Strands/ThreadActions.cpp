// What the model does to a thread for the user or an agent: open it, end its sessions, rename and
// delete it, and the texts that name it, resume it and quote for a shell.

#include "ThreadsModel.h"

#include "TextShaping.h"

#include "Kit/Dialogs.h"
#include "Kit/Pasteboard.h"
#include "Kit/ProjectPatterns.h"
#include "Kit/Sessions.h"
#include "Kit/ThreadReference.h"

#include "Base/FileIO.h"
#include "Base/TranscriptFolder.h"
#include "Base/Trash.h"
#include "Base/UserFolders.h"

#include "Transcripts/TitleRecord.h"

#include <algorithm>

namespace vexo::strands {

namespace {

// Carries out what a person or an agent asks of a thread, mostly through the host's session and
// workspace services. Claude threads with a transcript are renamed and deleted through their
// files, and the others through the host, in tasks. Neither way edits the model's records: a
// refresh of the matching source brings the new state in. Opening first tries to show an existing
// session and starts another only when there is none, and deleting ends the sessions before it
// touches any file.
std::string homePath() { return base::homeFolder().string(); }

// The transcript's path when the record's id may name files: one plain path component.
std::optional<std::string> transcriptPath(const ThreadRecord& record) {
    if (!record.transcript || !base::isPlainThreadID(record.id)) return std::nullopt;
    return record.transcript->path();
}

}  // namespace

void ThreadsModel::open(const std::string& id) {
    std::optional<ThreadRecord> record = thread(id);
    std::optional<std::string> focused = focusedProject();
    // A focused project that does not hold the thread's folder is left first.
    if (focused && record && record->folder && !ProjectPatterns::holds(*focused, record->folder)) scope_->projects()->focus(std::nullopt);
    // True means the host could show the thread, so there is nothing to start.
    if (scope_->sessions()->show(SessionID(id))) return;
    // A live record whose id is not in running_ belongs to a process outside this app, so the
    // person must confirm before a second one starts.
    if (record && record->live && !running_.get().contains(id)) {
        Alert alert{
            .message = record->title + " is running elsewhere",
            .informative = agentTitle(record->agent) + " is running it in another process (pid " +
                           std::to_string(record->live->pid) +
                           "), outside this app. Resuming it here starts a second one on the same transcript.",
            .buttons = {"Cancel", "Resume Here Anyway"},
        };
        // The alert is modal for the person, not for the loop: the answer comes back later.
        showAlert(*scope_, std::move(alert), [weak = weak_from_this(), id](std::size_t button) {
            auto self = weak.lock();
            if (!self) return;
            // The number is an index into the buttons above: 1 is "Resume Here Anyway", and every
            // other answer counts as a refusal and clears the selection.
            if (button != 1) {
                self->selection_.set({});
                return;
            }
            self->startSession(id);
        });
        return;
    }
    startSession(id);
}

void ThreadsModel::startSession(const std::string& id) {
    std::optional<ThreadRecord> record = thread(id);
    // For a thread without a record the start falls back to the "claude" agent, the home folder
    // and no title.
    scope_->sessions()->open(AgentStart{
        .agent = record ? record->agent : "claude",
        .thread = SessionID(id),
        .folder = record && record->folder ? *record->folder : homePath(),
        .title = record ? std::optional(record->title) : std::nullopt,
    });
}

std::string ThreadsModel::agentTitle(const std::string& agent) {
    for (const AgentInfo& info : agents_.get())
        if (info.id == agent) return info.title;
    // An agent missing from the host's list is shown by its id.
    return agent;
}

// Several tabs may show the same thread. The ids are gathered into a list of their own, so callers
// can close tabs without changing what they loop over.
std::vector<UUID> ThreadsModel::tabs(const std::string& thread) {
    std::vector<UUID> ids;
    for (const OpenTab& tab : scope_->workspace()->openTabs(std::string(sessionType))) {
        std::optional<SessionTabState> state = SessionTabState::decode(tab.state);
        if (state && state->thread == thread) ids.push_back(tab.info.id);
    }
    return ids;
}

void ThreadsModel::endSessions(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        for (const UUID& tab : tabs(id)) scope_->workspace()->closeTab(tab);
        // Asked after the tabs are closed: a thread can run without a tab, and one that is still
        // running must be stopped.
        if (running_.get().contains(id)) scope_->sessions()->stop(SessionID(id));
    }
}

bool ThreadsModel::isInVEXO(const std::string& id) { return openHere_.get().contains(id) || running_.get().contains(id); }

void ThreadsModel::rename(const std::string& id, const std::optional<std::string>& name) {
    // Editing ends whatever follows, including a cancelled edit, which arrives as no name.
    renaming_.set(std::nullopt);
    if (!name) return;
    std::string title(text::trimmed(*name));
    if (title.empty()) return;
    std::optional<ThreadRecord> record = thread(id);
    // An unchanged title writes nothing, so confirming without an edit leaves the transcript
    // alone.
    if (!record || title == record->title) return;
    if (record->agent == "claude" && record->transcript) {
        std::optional<std::string> path = transcriptPath(*record);
        if (!path) return;
        // After whatever the agent has written by then and never over it; whole or not at all, so
        // the agent's next line is never glued onto part of it. A transcript gone meanwhile is not
        // made again.
        try {
            transcripts::appendTitleRecord(*path, title, id);
        } catch (const base::FileError& error) {
            if (error.code() == std::errc::no_such_file_or_directory) return;
            scope_->log("thread.rename.failed", id + ": " + error.what());
            showAlert(*scope_, Alert{.message = "Couldn't rename " + record->title, .informative = error.what()});
            return;
        }
        // The record still has its old title here; the new one arrives when the scan reads the
        // transcript again.
        source_->refresh();
        return;
    }
    // The task holds the model weakly and keeps only the sessions service across the wait, so a
    // slow rename does not keep the model alive. Afterwards the model is looked up again, and the
    // list is re-read only if the rename succeeded.
    scope_->task([weak = weak_from_this(), agent = record->agent, id, title]() -> rt::Task<void> {
        std::shared_ptr<SessionsAccess> sessions;
        if (auto self = weak.lock()) sessions = self->scope_->sessions();
        else co_return;
        rt::Task<bool> renaming = sessions->rename(agent, SessionID(id), title);
        bool renamed = co_await std::move(renaming);
        if (auto self = weak.lock(); self && renamed && self->agentSource_) self->agentSource_->refresh();
    });
}

void ThreadsModel::remove(std::vector<ThreadRecord> records) {
    deleting_.set({});
    std::vector<std::string> ids;
    for (const ThreadRecord& record : records) ids.push_back(record.id);
    // Done before any file moves, so sessions of this app are told to end while their transcripts
    // are still in place.
    endSessions(ids);
    for (const ThreadRecord& record : records) {
        if (record.agent == "claude" && record.transcript) {
            std::optional<std::string> path = transcriptPath(record);
            if (!path) continue;
            try {
                base::moveToTrash(*path, now());
            } catch (const std::exception&) {
            }
            // The entry beside the transcript has the same name without the extension:
            // "/p/abc.jsonl" gives "/p/abc".
            std::filesystem::path side = std::filesystem::path(*path).replace_extension();
            std::error_code error;
            // symlink_status looks at a link itself, so a link whose target is gone still counts
            // as present. The error code keeps a failed lookup from throwing.
            if (std::filesystem::exists(std::filesystem::symlink_status(side, error))) {
                try {
                    base::moveToTrash(side, now());
                } catch (const std::exception&) {
                }
            }
            // Claude threads are finished here; only threads without such a transcript go on to
            // the host.
            continue;
        }
        scope_->task([weak = weak_from_this(), agent = record.agent, id = record.id]() -> rt::Task<void> {
            std::shared_ptr<SessionsAccess> sessions;
            if (auto self = weak.lock()) sessions = self->scope_->sessions();
            else co_return;
            rt::Task<bool> removing = sessions->remove(agent, SessionID(id));
            // The answer is not used: unlike after a rename, the list is re-read whether or not
            // the host removed the thread.
            co_await std::move(removing);
            if (auto self = weak.lock(); self && self->agentSource_) self->agentSource_->refresh();
        });
    }
    // Only the ids handled here leave the selection; other selected threads stay.
    selection_.update([&](std::set<std::string>& selected) {
        for (const std::string& id : ids) selected.erase(id);
    });
    if (!ids.empty()) scope_->announceThreadsDeleted(ids);
    source_->refresh();
}

void ThreadsModel::copy(const std::string& text) { copyText(text); }

// Live name, folder and transcript path are optional and are passed on as missing when the record
// lacks them.
std::string ThreadsModel::reference(const ThreadRecord& record) {
    std::optional<std::string> name = record.live ? record.live->name : std::nullopt;
    std::optional<std::string> transcript = record.transcript ? std::optional(record.transcript->path()) : std::nullopt;
    return threadReference(agentTitle(record.agent), record.id, record.title, name, record.folder, transcript,
                           homePath());
}

std::string ThreadsModel::tilde(const std::string& path) { return base::abbreviatingHome(path); }

std::string ThreadsModel::resumeCommand(const ThreadRecord& record) {
    // The qualifier is needed: inside this method the plain name would find the member itself,
    // which takes a record.
    return vexo::resumeCommand(record.agent, record.id, record.folder, homePath());
}

std::string ThreadsModel::shellQuote(std::string_view text) { return readableShellQuote(text); }

}  // namespace vexo::strands

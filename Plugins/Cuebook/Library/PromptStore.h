#pragma once

// The prompt library plug-in's one model: the configured libraries (kept in the plug-in's storage
// under "libraries"), the prompts found in them (scanned off the main thread whenever a library
// folder changes), the last failure for the person, and each repository's git status. Its file
// operations never overwrite a file they did not write; its git operations (PromptStoreGit.cpp)
// and the global instruction links (PromptStoreLinks.cpp) report through `error` too.
// Made once per activation and held by the plug-in; tasks, watches and timers hold it weakly.
// Main thread.

#include "GlobalTarget.h"
#include "Prompt.h"
#include "RepoRules.h"

#include "Kit/Forward.h"
#include "Kit/Git.h"

#include "Runtime/Observable.h"
#include "Runtime/Off.h"
#include "Runtime/Task.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {
class FolderWatch;
}

namespace cuebook {

class PromptStore : public std::enable_shared_from_this<PromptStore> {
public:
    static constexpr std::string_view librariesKey = "libraries";

    // Reads the stored libraries entry by entry; with none, the default library "Local" (not stored
    // until the list is next saved). Nothing is scanned or watched before the first reload().
    static std::shared_ptr<PromptStore> make(std::shared_ptr<vexo::PluginScope> scope);
    ~PromptStore();
    PromptStore(const PromptStore&) = delete;
    PromptStore& operator=(const PromptStore&) = delete;

    vexo::rt::Observable<std::vector<PromptLibrary>> libraries;
    vexo::rt::Observable<std::vector<Prompt>> prompts;
    vexo::rt::Observable<std::map<vexo::UUID, RepoStatus>> status;
    vexo::rt::Observable<std::set<vexo::UUID>> busy;
    vexo::rt::Observable<std::optional<std::string>> error;
    // Raised by every install attempt, so views that show link states read them again.
    vexo::rt::Observable<std::int64_t> installs;

    std::optional<PromptLibrary> library(const vexo::UUID& id) const;
    // Adds an existing folder (an absolute path) unless a library has that folder already.
    void add(const std::string& folder);
    // Leaves the folder alone; removing the last library leaves a fresh default one.
    void remove(const vexo::UUID& id);
    // Replaces the library with the same id (a rename); nothing when there is none.
    void update(const PromptLibrary& library);
    // Scans every library again off the main thread; asked during a scan, it runs once more after.
    void reload();

    std::optional<std::filesystem::path> url(const Prompt& prompt) const;
    // Saves the text at once, atomically, and updates the prompt's body and title in `prompts`.
    void write(const Prompt& prompt, const std::string& body);
    // A new "untitled.md" (or "untitled-N.md") holding "# Untitled" in the section's folder.
    std::optional<Prompt> create(const vexo::UUID& library, const std::vector<std::string>& section);
    // Gives a plain prompt's file the name made from its title; nothing when no file moved (no
    // usable name, the name is its own already, or something is at the new name).
    std::optional<Prompt> renameFile(const Prompt& prompt);
    // Moves the file (a skill's whole folder) to the Trash.
    void trash(const Prompt& prompt);

    // The distinct sections of the library's plain prompts, in section order.
    std::vector<std::vector<std::string>> sections(const vexo::UUID& library) const;
    // The default library, with a fresh id on every read.
    PromptLibrary local() const;
    // Scans started since the store was made, and whether one is running.
    std::int64_t scans() const { return scans_; }
    bool reading() const { return reading_; }

    // Git (PromptStoreGit.cpp). Each returns at once and works in a task of the scope.
    void clone(const std::string& address);
    void refreshStatus();
    void pull(const vexo::UUID& id);
    void push(const vexo::UUID& id);
    void commitAndPush(const vexo::UUID& id, std::string message);
    vexo::rt::Task<std::string> suggestedMessage(vexo::UUID id);

    // Global instruction links (PromptStoreLinks.cpp).
    std::vector<GlobalTarget> globalTargets(const Prompt& prompt) const;
    void install(const Prompt& prompt, const GlobalTarget& target);

    const std::shared_ptr<vexo::PluginScope>& scope() const { return scope_; }

private:
    explicit PromptStore(std::shared_ptr<vexo::PluginScope> scope) : scope_(std::move(scope)) {}
    void restore();
    void save();
    void startWatching();
    void scheduleReload();
    void dropEmptyLocal();
    void applyScan(std::optional<std::vector<Prompt>> scanned);
    static vexo::rt::Task<void> scanAll(std::weak_ptr<PromptStore> weak, std::vector<PromptLibrary> libraries);
    vexo::rt::Task<vexo::ProcessResult> git(std::vector<std::string> arguments, std::filesystem::path folder) const;
    // git for a store held weakly: nothing when the store is gone before git starts or when it ends.
    static vexo::rt::Task<std::optional<vexo::ProcessResult>> gitWhileHeld(std::weak_ptr<PromptStore> weak,
                                                                         std::vector<std::string> arguments,
                                                                         std::filesystem::path folder);
    // The repository library with that id, now marked busy; nothing (and nothing marked) otherwise.
    std::optional<PromptLibrary> markBusy(const vexo::UUID& id);
    static vexo::rt::Task<void> cloneInto(std::weak_ptr<PromptStore> weak, std::string address, std::string name,
                                          std::filesystem::path target, vexo::UUID mark);
    static vexo::rt::Task<void> readStatus(std::weak_ptr<PromptStore> weak, PromptLibrary library);
    static vexo::rt::Task<void> pullLibrary(std::weak_ptr<PromptStore> weak, PromptLibrary library);
    static vexo::rt::Task<void> pushLibrary(std::weak_ptr<PromptStore> weak, PromptLibrary library);
    static vexo::rt::Task<void> commitLibrary(std::weak_ptr<PromptStore> weak, PromptLibrary library, std::string message);

    std::shared_ptr<vexo::PluginScope> scope_;
    vexo::Git git_;
    std::shared_ptr<vexo::FolderWatch> watch_;
    vexo::rt::Off pending_;
    bool reading_ = false;
    bool readAgain_ = false;
    std::int64_t scans_ = 0;
};

}  // namespace cuebook

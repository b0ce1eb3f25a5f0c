// The store's git operations: clone, status, pull, commit and push, push, and the suggested
// message. Each is a run of the kit's guarded git (nothing the repository names runs, with a time
// limit, never asking); a library's remote may be a repository on this machine as well as http(s).

#include "PromptStore.h"

#include "Kit/Git.h"
#include "Kit/PluginScope.h"
#include "Kit/Process.h"

#include "Base/TextShaping.h"
#include "Base/UserFolders.h"

#include <system_error>

namespace cuebook {

namespace fs = std::filesystem;

namespace {

// Runs git on library folders in tasks of the scope and reports through the store's observables.
// Pull, push and commit mark the library busy and start a static coroutine that holds the store
// weakly. It awaits gitWhileHeld(), locks the store again, takes the mark off, and sets the error
// when git failed. A pull ends in a reload, a push or commit in a status read, and a clone in a
// new library and a saved list. Status reads, which also follow each applied scan, mark nothing
// and fail silently.
void unmark(vexo::rt::Observable<std::set<vexo::UUID>>& busy, const vexo::UUID& id) {
    busy.update([&](std::set<vexo::UUID>& ids) { ids.erase(id); });
}

}  // namespace

// The option belongs to git itself and not to the subcommand, so it goes in front: {"status",
// "--branch"} becomes {"--no-optional-locks", "status", "--branch"}.
vexo::rt::Task<vexo::ProcessResult> PromptStore::git(std::vector<std::string> arguments, fs::path folder) const {
    // A status read in the background must not hold the index lock while a commit stages.
    if (!arguments.empty() && arguments.front() == "status") arguments.insert(arguments.begin(), "--no-optional-locks");
    return git_.withLocalRemotes().attempt(std::move(arguments), folder.string());
}

vexo::rt::Task<std::optional<vexo::ProcessResult>> PromptStore::gitWhileHeld(std::weak_ptr<PromptStore> weak,
                                                                             std::vector<std::string> arguments,
                                                                             fs::path folder) {
    vexo::rt::Task<vexo::ProcessResult> running;
    // The strong pointer lives just long enough to start git, so a long clone or pull does not
    // keep the store alive.
    if (auto self = weak.lock())
        running = self->git(std::move(arguments), std::move(folder));
    else
        co_return std::nullopt;
    vexo::ProcessResult result = co_await std::move(running);
    // A result that arrives after the store has gone is dropped, so callers see one empty answer
    // whether the store went before or during the run.
    if (weak.expired()) co_return std::nullopt;
    co_return result;
}

void PromptStore::clone(const std::string& typed) {
    const std::string address(vexo::base::text::trimmed(typed));
    if (address.empty()) return;
    std::optional<vexo::URL> data = scope_->dataFolder();
    if (!data) return;
    // Named from the address as shown, so a password never names a folder.
    const std::string name = repoName(withoutPassword(address));
    const fs::path parent = fs::path(data->filePath()) / "Libraries";
    std::error_code ignored;
    fs::create_directories(parent, ignored);
    fs::path target = parent / name;
    // With "notes" and "notes-2" taken, the target becomes "notes-3"; the library itself is still
    // called "notes". A link with a missing target counts as taken too.
    for (int number = 2; fs::exists(fs::symlink_status(target, ignored)); ++number)
        target = parent / (name + "-" + std::to_string(number));
    // There is no library to mark yet, so a random id stands in the busy set for the clone, and
    // cloneInto() takes that same id out again.
    const vexo::UUID mark = vexo::UUID::random();
    busy.update([&](std::set<vexo::UUID>& ids) { ids.insert(mark); });
    scope_->task([weak = weak_from_this(), address, name, target, mark] {
        return cloneInto(weak, address, name, target, mark);
    });
}

vexo::rt::Task<void> PromptStore::cloneInto(std::weak_ptr<PromptStore> weak, std::string address, std::string name,
                                            fs::path target, vexo::UUID mark) {
    // "--" keeps an address that begins with "-" an address.
    std::vector<std::string> arguments{"clone", "--depth", "50", "--", address, target.string()};
    std::optional<vexo::ProcessResult> result = co_await gitWhileHeld(weak, std::move(arguments), target.parent_path());
    auto self = weak.lock();
    if (!result || !self) co_return;
    // Taken off before the outcome is tested, so a failed clone does not stay busy.
    unmark(self->busy, mark);
    // Git gets the full address; messages, the log and the stored library get this form.
    const std::string shown = withoutPassword(address);
    if (!result->succeeded()) {
        // Git's own output may repeat the address, so the password is hidden there as well.
        self->error.set("Couldn't clone " + shown + ": " + hidingPassword(failureDetail(*result), address));
        co_return;
    }
    // Done after the clone has succeeded, so a failed one leaves the default library in place, and
    // before the new entry is added, while the default one is still alone.
    self->dropEmptyLocal();
    self->libraries.update([&](std::vector<PromptLibrary>& list) {
        list.push_back(PromptLibrary{vexo::UUID::random(), name, vexo::base::abbreviatingHome(target.string()), shown});
    });
    self->scope_->log("library.clone", shown);
    self->save();
}

// Starts one task per repository and returns; each result is put in place as it arrives, in no
// fixed order.
void PromptStore::refreshStatus() {
    for (const PromptLibrary& library : libraries.peek())
        if (library.isRepo()) scope_->task([weak = weak_from_this(), library] { return readStatus(weak, library); });
}

vexo::rt::Task<void> PromptStore::readStatus(std::weak_ptr<PromptStore> weak, PromptLibrary library) {
    // The v1 format stays the same across git versions and user settings, which the parser relies
    // on; "--branch" adds the line about the branch and its upstream.
    std::vector<std::string> arguments{"status", "--porcelain=v1", "--branch"};
    std::optional<vexo::ProcessResult> result = co_await gitWhileHeld(weak, std::move(arguments), library.folder());
    auto self = weak.lock();
    if (!result || !self || !result->succeeded()) co_return;  // a status that cannot be read keeps the last one
    RepoStatus read = parseStatus(result->output);
    self->status.update([&](std::map<vexo::UUID, RepoStatus>& all) { all[library.id] = read; });
}

// Checks before it marks, so an id without a repository leaves no mark behind. Whoever gets a
// library back must start the coroutine that takes the mark off.
std::optional<PromptLibrary> PromptStore::markBusy(const vexo::UUID& id) {
    std::optional<PromptLibrary> found = library(id);
    if (!found || !found->isRepo()) return std::nullopt;
    busy.update([&](std::set<vexo::UUID>& ids) { ids.insert(id); });
    return found;
}

void PromptStore::pull(const vexo::UUID& id) {
    if (std::optional<PromptLibrary> found = markBusy(id))
        scope_->task([weak = weak_from_this(), library = *found] { return pullLibrary(weak, library); });
}

vexo::rt::Task<void> PromptStore::pullLibrary(std::weak_ptr<PromptStore> weak, PromptLibrary library) {
    // With "--ff-only" git refuses when both sides have new commits instead of making a merge, and
    // "--autostash" sets uncommitted edits aside during the pull and puts them back after it.
    std::vector<std::string> arguments{"pull", "--ff-only", "--autostash"};
    std::optional<vexo::ProcessResult> result = co_await gitWhileHeld(weak, std::move(arguments), library.folder());
    auto self = weak.lock();
    if (!result || !self) co_return;
    unmark(self->busy, library.id);
    if (!result->succeeded()) self->error.set("Couldn't pull " + library.name + ": " + failureDetail(*result));
    self->scope_->log("pull", library.name);
    // Runs after a failure too. The status needs no call of its own, because applying the scan
    // refreshes it.
    self->reload();
}

void PromptStore::push(const vexo::UUID& id) {
    if (std::optional<PromptLibrary> found = markBusy(id))
        scope_->task([weak = weak_from_this(), library = *found] { return pushLibrary(weak, library); });
}

vexo::rt::Task<void> PromptStore::pushLibrary(std::weak_ptr<PromptStore> weak, PromptLibrary library) {
    std::vector<std::string> arguments{"push"};
    std::optional<vexo::ProcessResult> result = co_await gitWhileHeld(weak, std::move(arguments), library.folder());
    auto self = weak.lock();
    if (!result || !self) co_return;
    unmark(self->busy, library.id);
    if (!result->succeeded()) self->error.set("Couldn't push " + library.name + ": " + failureDetail(*result));
    // A push changes no prompt file, so reading the status is enough and no scan is needed.
    self->refreshStatus();
}

void PromptStore::commitAndPush(const vexo::UUID& id, std::string message) {
    if (std::optional<PromptLibrary> found = markBusy(id))
        scope_->task([weak = weak_from_this(), library = *found, message = std::move(message)] {
            return commitLibrary(weak, library, message);
        });
}

// Runs add, commit and push in turn and stops at the first failure. The library stays busy over
// all of them, so the mark comes off once, at the end.
vexo::rt::Task<void> PromptStore::commitLibrary(std::weak_ptr<PromptStore> weak, PromptLibrary library,
                                                std::string message) {
    struct Step {
        std::string_view name;
        std::vector<std::string> arguments;
    };
    // "-A" stages new, changed and deleted files alike. The message is an argument of its own, so
    // spaces and quotes in it need no escaping.
    const std::vector<Step> steps{{"add", {"add", "-A"}}, {"commit", {"commit", "-m", message}}};
    bool committed = true;
    for (const Step& step : steps) {
        std::optional<vexo::ProcessResult> result = co_await gitWhileHeld(weak, step.arguments, library.folder());
        // Locked anew in each round and let go at its end, so the store is not held while the next
        // command runs.
        auto self = weak.lock();
        if (!result || !self) co_return;
        // Git also reports failure when there is nothing to commit; that ends here with a message
        // and without a push.
        if (!result->succeeded()) {
            self->error.set("git " + std::string(step.name) + " failed: " + failureDetail(*result));
            committed = false;
            break;
        }
    }
    if (committed) {
        std::vector<std::string> arguments{"push"};
    std::optional<vexo::ProcessResult> result = co_await gitWhileHeld(weak, std::move(arguments), library.folder());
        auto self = weak.lock();
        if (!result || !self) co_return;
        // The commit stands even when the push fails; the message says so, and a later push is
        // enough to send it.
        if (!result->succeeded())
            self->error.set("Committed, but couldn't push " + library.name + ": " + failureDetail(*result));
        self->scope_->log("commit", library.name);
    }
    // Reached after a failed step as well, so the mark is taken off and the status read again in
    // both cases.
    auto self = weak.lock();
    if (!self) co_return;
    unmark(self->busy, library.id);
    self->refreshStatus();
}

vexo::rt::Task<std::string> PromptStore::suggestedMessage(vexo::UUID id) {
    std::optional<PromptLibrary> found = library(id);
    if (!found) co_return std::string("Update prompts");
    // The caller awaits the answer, so the store stays for the one short command.
    std::shared_ptr<PromptStore> self = shared_from_this();
    // Asked without "--branch", so the output lists changed files and no branch line.
    vexo::rt::Task<vexo::ProcessResult> running = self->git({"status", "--porcelain=v1"}, found->folder());
    const vexo::ProcessResult result = co_await std::move(running);
    if (!result.succeeded()) co_return std::string("Update prompts");
    // Qualified because the plain name would find this member function instead of the free one
    // that words the message.
    co_return cuebook::suggestedMessage(result.output);
}

}  // namespace cuebook

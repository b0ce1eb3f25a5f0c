// The new-project pipeline: the folder with its starter files, the first commit and, for a hosted
// project, the repository, the first push and the first production deploy, each step stored as it
// changes so the set-up survives a restart and waits for a retry or a dismissal after a failure.

#include "Hosting/Hosting.h"

#include "Hosting/Describe.h"
#include "Hosting/HostingError.h"
#include "Hosting/HostingNames.h"
#include "Hosting/Starter.h"

#include "Base/TextCase.h"
#include "Base/UserFolders.h"
#include "Kit/HTTP.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectPatterns.h"
#include "Kit/Projects.h"
#include "ProjectsModel.h"

#include "Runtime/Cancellation.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace vexo::workbench {

namespace {

// Whether git knows both the author and the committer with `stand` filling in what is not asked
// about, from the person's configuration or environment alone: nothing guessed from the machine.
constexpr std::array<const char*, 2> identities{"GIT_AUTHOR_IDENT", "GIT_COMMITTER_IDENT"};

// Runs `git var` once for each identity. The `-c` settings in `stand` come before the subcommand,
// where git expects them, and supply the half of the identity not being tested, so a refusal can
// only concern the other half. Returns false at the first identity git refuses.
rt::Task<bool> identityKnown(Git git, std::string path, std::vector<std::string> stand) {
    for (const char* which : identities) {
        std::vector<std::string> arguments{"-c", "user.useConfigOnly=true"};
        arguments.insert(arguments.end(), stand.begin(), stand.end());
        arguments.insert(arguments.end(), {"var", which});
        bool missing = false;
        try {
            rt::Task<std::string> asking = git.run(std::move(arguments), path);
            co_await std::move(asking);
        } catch (const GitError& error) {
            // Git's own words for an identity it was told not to guess; any other failure is the step's.
            if (error.message().find(" was given and auto-detection is disabled") == std::string::npos) throw;
            // Only noted here, because C++ allows no `co_await` inside a handler and the answer is
            // given once the handler is left.
            missing = true;
        }
        if (missing) co_return false;
    }
    co_return true;
}

// Fails with what git lacks for a commit, and how to give it, when it lacks the name or e-mail.
rt::Task<void> checkIdentity(Git git, std::string path) {
    // Asks twice, each time lending git the other half. With a name configured but no e-mail, the
    // first question succeeds, the second is refused, and the message says "your e-mail". The
    // placeholder values are passed for the single command and written to no configuration.
    rt::Task<bool> askingName = identityKnown(git, path, {"-c", "user.email=someone@example.invalid"});
    bool name = co_await std::move(askingName);
    rt::Task<bool> askingEmail = identityKnown(git, path, {"-c", "user.name=Someone"});
    bool email = co_await std::move(askingEmail);
    if (name && email) co_return;
    std::string missing = !name && !email ? "your name and e-mail" : !name ? "your name" : "your e-mail";
    throw HostingError("Git doesn't know " + missing +
                       " yet, and every commit records them. Set them in a terminal with "
                       "git config --global user.name \"Your Name\" and "
                       "git config --global user.email \"you@example.com\", then retry.");
}

// The body of the repository creation.
struct PipelineMake {
    std::string description;
    std::string visibility;
};

base::Json toJSON(const PipelineMake& make) {
    return JSONObjectWriter().field("description", make.description).field("visibility", make.visibility).finish();
}

struct PipelineOwner {
    std::string login;
};

void fromJSON(const base::Json& json, PipelineOwner& out) { out.login = decodeField<std::string>(json, "login"); }

// The reply of the repository creation.
struct PipelineMade {
    // Becomes `HostedProject::id`.
    std::string id;
    // Appended to the account's web origin to form the project's page, and shown as the detail of
    // the finished step.
    std::string fullName;
    // The push step sets `origin` to this and compares git's resolved push address with it.
    URL cloneUrl;
    PipelineOwner owner;
    std::string name;
};

void fromJSON(const base::Json& json, PipelineMade& out) {
    out.id = decodeField<std::string>(json, "id");
    out.fullName = decodeField<std::string>(json, "fullName");
    out.cloneUrl = decodeField<URL>(json, "cloneUrl");
    out.owner = decodeField<PipelineOwner>(json, "owner");
    out.name = decodeField<std::string>(json, "name");
}

// Compares ASCII ranges directly, so the result depends neither on the locale nor on the sign of
// `char`; each byte of a multi-byte UTF-8 character fails.
bool isPipelineNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// `Skipped` counts as finished too. `Waiting`, `Failed` and a `Running` left over in a stored
// set-up do not, so `run` works those steps again from their start.
bool pipelineFinished(const SetupStep::State& state) {
    return std::holds_alternative<SetupStep::Done>(state) || std::holds_alternative<SetupStep::Skipped>(state);
}

}  // namespace

// One run's own values, in memory only.
struct Hosting::PipelineRun {
    std::string path;
    std::string name;
    std::string visibility;
    // Computed from the name by the same `hostingSlug` that `make` used for the application file,
    // so the record's `app` matches the file's name.
    std::string slug;
    // Empty until `runToken` first needs it, then shared by the push and deploy steps. `run`
    // revokes it after a failed step or after the last one.
    std::optional<AccountToken> token;
};

// The name becomes both a folder name and a segment of the request path, so "/" and spaces are
// refused. "." and ".." consist of allowed characters but mean existing directories, hence their
// own tests. "my.site" passes; "a/b" and the empty name do not.
bool Hosting::valid(std::string_view name) {
    return !name.empty() && name.size() <= longestName && name != "." && name != ".." &&
           std::all_of(name.begin(), name.end(), isPipelineNameCharacter);
}

// The ids are the ones `runStep` branches on, and the order carries dependencies: a push needs the
// commit and the repository's record, a deploy needs that record. "folder" must stay first,
// because `make` marks element 0 as done.
std::vector<SetupStep> Hosting::steps(bool hosting) {
    std::vector<SetupStep> list{{"folder", "Make the folder"}, {"commit", "Commit the starter files"}};
    if (hosting) {
        list.push_back({"project", "Create the repo"});
        list.push_back({"push", "Push"});
        list.push_back({"deploy", "Deploy to production"});
    }
    return list;
}

// Makes the folder at once and leaves the rest to a background run, returning the expanded path
// that keys the set-up from then on. Expects a name that `valid` accepts; the sheet checks this
// beforehand. When writing the starter files throws, no set-up is recorded and no run starts.
std::string Hosting::make(const SetupRequest& request) {
    std::string path = (std::filesystem::path(base::expandingTilde(request.parent)) / request.name).string();
    std::error_code ignored;
    // `symlink_status` does not follow links, so a dangling link counts as taken. A path whose
    // status can't be read isn't `not_found` either, and is refused as well.
    if (std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found)
        throw HostingError(ProjectsModel::tilde(path) + " already exists.");
    Starter::write(path, request.name, hostingSlug(request.name), request.host);
    scope_->projects()->setShown(path, true);
    listInPatterns(path);

    std::vector<SetupStep> list = steps(request.host);
    list[0].state = SetupStep::Done{};
    list[0].detail = ProjectsModel::tilde(path);
    // Must come before `startRun`: `run` looks the set-up up by path and returns at once when
    // there is none.
    setups.update([&](auto& map) { map[path] = HostingSetup{request, std::move(list)}; });
    storeSetups();
    scope_->log("newProject.made", path + " host=" + (request.host ? "true" : "false"));
    startRun(path);
    return path;
}

// Adds the folder to the project patterns unless they already list it as a project other than a
// base. Paths are compared in lower case, so a spelling that differs only in case adds no second
// entry. Having no patterns at all is treated as an empty list.
void Hosting::listInPatterns(const std::string& path) {
    std::shared_ptr<ProjectsAccess> projects = scope_->projects();
    std::vector<std::string> patterns = projects->patterns().value_or(std::vector<std::string>{});
    std::string wanted = base::lowercased(path);
    for (const Project& project : ProjectPatterns::list(patterns).projects)
        if (!project.isBase && base::lowercased(project.path) == wanted) return;
    patterns.push_back(ProjectsModel::tilde(path));
    projects->setPatterns(patterns);
}

// The task's closure holds a shared pointer, so the model lives at least as long as the closure
// that started the run.
void Hosting::startRun(const std::string& path) {
    auto self = shared_from_this();
    scope_->task([self, path] { return self->run(path); });
}

// Changes one step and stores the set-ups. Does nothing when the set-up or the step is gone, so a
// late report can't bring a dismissed set-up back.
void Hosting::setStep(const std::string& path, const std::string& id, SetupStep::State state,
                      std::optional<std::string> detail) {
    auto found = setups.peek().find(path);
    if (found == setups.peek().end()) return;
    auto step = std::ranges::find(found->second.steps, id, &SetupStep::id);
    if (step == found->second.steps.end()) return;
    setups.update([&](auto& map) {
        SetupStep& changed = *std::ranges::find(map.at(path).steps, id, &SetupStep::id);
        changed.state = std::move(state);
        // Without a new detail the old one stays, for example when a step goes to `Running` or
        // `Failed`.
        if (detail) changed.detail = std::move(detail);
    });
    storeSetups();
}

// Works through the unfinished steps in order, stops at the first failure, and removes the set-up
// once all have passed. After a failed push, a retry finds "folder", "commit" and "project" done
// and begins at "push". The shared pointer in the coroutine's frame keeps the model alive across
// suspensions.
rt::Task<void> Hosting::run(std::string path) {
    auto self = shared_from_this();
    auto found = setups.peek().find(path);
    if (found == setups.peek().end()) co_return;
    PipelineRun run{path, found->second.request.name, found->second.request.visibility,
                    hostingSlug(found->second.request.name), std::nullopt};
    // A copy, because `setStep` changes the map during the loop and other code may do so while a
    // step is suspended; `found` is not used after this line.
    std::vector<SetupStep> list = found->second.steps;
    for (const SetupStep& step : list) {
        if (pipelineFinished(step.state)) continue;
        setStep(path, step.id, SetupStep::Running{});
        std::exception_ptr failure;
        try {
            rt::Task<void> working = runStep(run, step.id);
            co_await std::move(working);
        } catch (const rt::CancelledError&) {
            // Cancellation is not a failure of the step: it passes on without a `Failed` state or
            // a notification.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) continue;
        if (run.token) {
            PluginAccount account = scope_->account();
            // Revoked in a task of its own, so the failure is recorded and shown without waiting
            // for the server.
            scope_->task([account, token = *run.token] { return revoke(account, token); });
        }
        std::string text = describeHostingError(failure);
        setStep(path, step.id, SetupStep::Failed{text});
        scope_->log("newProject.failed", step.id + ": " + text);
        // The id stands in for the title when the set-up or the step is no longer there.
        std::string title = step.id;
        if (auto now = setups.peek().find(path); now != setups.peek().end())
            if (auto live = std::ranges::find(now->second.steps, step.id, &SetupStep::id); live != now->second.steps.end())
                title = live->title;
        // The notification's action may be called long after this run, so it holds the model
        // weakly and does nothing once the model is gone. The key "setup." plus the path is the
        // one `retry` and `dismissSetup` withdraw.
        std::weak_ptr<Hosting> weak = self;
        scope_->notify("setup." + path, std::filesystem::path(path).filename().string() + " isn't set up yet",
                       title + " failed: " + text, true, std::nullopt, true, [weak, path] {
                           if (auto hosting = weak.lock()) hosting->show(path);
                       });
        // Later steps stay `Waiting`, since they build on the one that failed. The set-up remains
        // stored for a retry or a dismissal.
        co_return;
    }
    if (run.token) {
        rt::Task<void> revoking = revoke(scope_->account(), *run.token);
        co_await std::move(revoking);
    }
    // A finished set-up leaves no record of its own; what lasts is the folder and, for a hosted
    // project, its entry in `hosted`.
    setups.update([&](auto& map) { map.erase(path); });
    storeSetups();
    scope_->log("newProject.done", path);
    scope_->task([self, path] { return self->refresh(path); });
}

// Does the work of one step and marks it done itself, mostly with a detail to show; a failure is
// thrown for `run` to record. `run` is taken by reference and must outlive the task, which holds
// because the caller awaits it. A step may be repeated after a failure, so each branch first looks
// at what an earlier attempt left behind.
rt::Task<void> Hosting::runStep(PipelineRun& run, std::string id) {
    const std::string& path = run.path;
    if (id == "commit") {
        // A commit from an earlier attempt is kept. On a branch without commits `rev-parse
        // --verify` fails, and that error means the commit is still to be made.
        bool hasHead = true;
        try {
            std::vector<std::string> verify{"rev-parse", "--verify", "-q", "HEAD"};
            rt::Task<std::string> reading = git_.run(std::move(verify), path);
            co_await std::move(reading);
        } catch (const GitError&) {
            hasHead = false;
        }
        if (!hasHead) {
            // The branch is named explicitly, because the push step pushes "main" whatever default
            // git is configured with. Repeating `init` after a failed attempt is harmless: git
            // leaves an existing repository's contents alone.
            std::vector<std::string> init{"init", "-q", "-b", "main"};
            rt::Task<std::string> initializing = git_.run(std::move(init), path);
            co_await std::move(initializing);
            // Asked before `add` and `commit`, so a missing name or e-mail gives advice the user
            // can follow. HEAD is then still missing, and a retry comes through here again.
            rt::Task<void> checking = checkIdentity(git_, path);
            co_await std::move(checking);
            for (std::vector<std::string> command : {std::vector<std::string>{"add", "-A"},
                                                     std::vector<std::string>{"commit", "-q", "-m", "New project"}}) {
                rt::Task<std::string> running = git_.run(std::move(command), path);
                co_await std::move(running);
            }
        }
        // Read in both cases, so the step shows the short hash whether the commit is new or from
        // before.
        std::vector<std::string> shortHead{"rev-parse", "--short", "HEAD"};
        rt::Task<std::string> reading = git_.run(std::move(shortHead), path);
        std::string head = co_await std::move(reading);
        setStep(path, id, SetupStep::Done{}, head);
        gitChanged(path);
    } else if (id == "project") {
        std::optional<Account> signedIn = scope_->account().current();
        if (!signedIn) throw AccountError::signedOut();
        // A record means an earlier attempt already created the repository, so it isn't requested
        // a second time.
        if (auto existing = hosted.peek().find(path); existing != hosted.peek().end()) {
            setStep(path, id, SetupStep::Done{}, existing->second.fullName());
            co_return;
        }
        PluginAccount account = scope_->account();
        PipelineMake body{std::string(madeDescription), run.visibility};
        rt::Task<PipelineMade> making =
            account.json<PipelineMade>("PUT", "/repos/" + signedIn->login + "/" + run.name, body);
        PipelineMade made = co_await std::move(making);
        // Trailing slashes go, so that joining with "/" and the full name yields a single slash.
        std::string web = signedIn->origins.web.string();
        while (web.ends_with('/')) web.pop_back();
        // The last two values, production address and last deploy, stay empty until the deploy
        // step fills them.
        HostedProject project{made.id, made.owner.login, made.name, URL(web + "/" + made.fullName),
                              made.cloneUrl, run.slug, std::nullopt, std::nullopt};
        // Recorded and stored before the step is marked done. If the app stops in between, the
        // next run finds the record and finishes the step without another request.
        hosted.update([&](auto& map) { map[path] = project; });
        storeHosted();
        setStep(path, id, SetupStep::Done{}, made.fullName);
    } else if (id == "push") {
        auto found = hosted.peek().find(path);
        if (found == hosted.peek().end()) throw HostingError("There's no repo to push to.");
        // Copied, because the map may change while the git commands and requests below are
        // awaited.
        HostedProject project = found->second;
        std::string clone = project.clone.string();
        // The token goes only where the HTTP client itself would send one.
        checkSendableURL(project.clone);
        // Decides between `remote add`, which fails when `origin` exists, and `remote set-url`,
        // which fails when it doesn't. A retry usually finds the remote set by the attempt before.
        bool hasOrigin = true;
        try {
            std::vector<std::string> getURL{"remote", "get-url", "origin"};
            rt::Task<std::string> reading = git_.run(std::move(getURL), path);
            co_await std::move(reading);
        } catch (const GitError&) {
            hasOrigin = false;
        }
        std::vector<std::string> pointing{"remote", hasOrigin ? "set-url" : "add", "origin", clone};
        rt::Task<std::string> setting = git_.run(std::move(pointing), path);
        co_await std::move(setting);
        // The folder's own settings (a push URL, a rewrite rule) may send pushes elsewhere.
        std::vector<std::string> pushURL{"remote", "get-url", "--push", "origin"};
        rt::Task<std::string> resolving = git_.run(std::move(pushURL), path);
        // Git's resolved address must equal the clone address exactly. The check stands before
        // `runToken`, so the push asks for no token when the folder points elsewhere.
        if (std::string target = co_await std::move(resolving); target != clone)
            throw HostingError("This folder's git settings send pushes to " + target + ", not to " + clone + ".");
        rt::Task<AccountToken> issuing = runToken(run, project);
        AccountToken token = co_await std::move(issuing);
        // `-u` makes "origin/main" the upstream of the local branch, so later plain pulls and
        // pushes know their target.
        std::vector<std::string> push{"push", "-q", "-u", "origin", "main"};
        rt::Task<std::string> pushing = git_.run(std::move(push), path, Git::Access{token.secret, clone});
        co_await std::move(pushing);
        setStep(path, id, SetupStep::Done{}, clone);
        gitChanged(path);
    } else if (id == "deploy") {
        auto found = hosted.peek().find(path);
        if (found == hosted.peek().end()) throw HostingError("There's no repo to deploy from.");
        HostedProject project = found->second;
        rt::Task<AccountToken> issuing = runToken(run, project);
        AccountToken token = co_await std::move(issuing);
        rt::Task<Uploaded> uploading = upload(path, project, token);
        // The map may have changed during this wait, which is why it is looked up again below
        // instead of writing `project` back.
        Uploaded uploaded = co_await std::move(uploading);
        // A project forgotten during the upload stays forgotten; otherwise only these two fields
        // of the record as it is now change.
        if (hosted.peek().contains(path)) {
            hosted.update([&](auto& map) {
                HostedProject& current = map.at(path);
                current.production = uploaded.production;
                current.lastDeploy = uploaded.deploy;
            });
            storeHosted();
        }
        // Shows the production address when the upload reports one, otherwise the address of this
        // deploy.
        URL shown = uploaded.production ? *uploaded.production : uploaded.deploy.url;
        setStep(path, id, SetupStep::Done{}, shown.string());
    } else {
        // An id without work of its own is simply marked done.
        setStep(path, id, SetupStep::Done{});
    }
}

// The first caller has the token issued, later ones get the same: in a full run the push fetches
// it and the deploy reuses it. Each run starts with none, so a retry that begins at "deploy" gets
// a fresh one. If issuing throws, `run.token` stays empty.
rt::Task<AccountToken> Hosting::runToken(PipelineRun& run, HostedProject project) {
    if (!run.token) {
        rt::Task<AccountToken> issuing = pluginToken(std::move(project));
        run.token = co_await std::move(issuing);
    }
    co_return *run.token;
}

// Puts every step that isn't done, skipped ones included, back to `Waiting` and starts a new run.
// Nothing happens for an unknown path or while a step is running. The reset isn't stored here; the
// run's first `setStep` does that. The old failure's notification is withdrawn first.
void Hosting::retry(const std::string& path) {
    auto found = setups.peek().find(path);
    if (found == setups.peek().end() || found->second.running()) return;
    setups.update([&](auto& map) {
        for (SetupStep& step : map.at(path).steps)
            if (!std::holds_alternative<SetupStep::Done>(step.state)) step.state = SetupStep::Waiting{};
    });
    scope_->withdraw("setup." + path);
    startRun(path);
}

// Drops only the set-up's record and its notification. The folder, its pattern and a repository
// already created stay as they are. Refused while a step is running.
void Hosting::dismissSetup(const std::string& path) {
    auto found = setups.peek().find(path);
    if (found == setups.peek().end() || found->second.running()) return;
    setups.update([&](auto& map) { map.erase(path); });
    storeSetups();
    scope_->withdraw("setup." + path);
}

}  // namespace vexo::workbench

#pragma once

// The hosting side's observable model: per project folder the hosted repository, what it is doing,
// whether its production site answers, and the new-project set-ups not finished; restored from the
// plug-in's storage entry by entry, and following the account. Deploys, liveness checks and
// forgetting a project are here too. Main thread.

#include "Hosting/HostingRecords.h"

#include "Kit/Account.h"
#include "Kit/Forward.h"
#include "Kit/Git.h"

#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexo::workbench {

// What a hosted project is doing now; never stored.
struct HostingActivity {
    enum class Kind { working, failed };
    Kind kind = Kind::working;
    std::string text;
    friend bool operator==(const HostingActivity&, const HostingActivity&) = default;
};

class Hosting : public std::enable_shared_from_this<Hosting> {
public:
    static constexpr std::string_view hostedKey = "hosted";
    static constexpr std::string_view setupsKey = "setups";
    static constexpr std::string_view quitReason = "VEXO quit before this finished.";
    static constexpr double uploadIdleTimeout = 120;
    static constexpr std::string_view madeDescription = "Made with Claude Code";
    static constexpr std::size_t longestName = 100;

    // One upload's outcome.
    struct Uploaded {
        HostedProject::Deploy deploy;
        std::optional<URL> production;
    };

    // Restores both maps from the scope's storage and starts following the account.
    static std::shared_ptr<Hosting> make(std::shared_ptr<PluginScope> scope, Git git = Git());

    rt::Observable<std::map<std::string, HostedProject>> hosted;
    rt::Observable<std::map<std::string, HostingActivity>> activity;
    rt::Observable<std::map<std::string, bool>> live;
    rt::Observable<std::map<std::string, HostingSetup>> setups;
    rt::Observable<std::int64_t> accountRevision{0};
    // Seconds a liveness check waits for the site's answer.
    double liveTimeout = 10;
    std::function<void(const std::string&)> show = [](const std::string&) {};
    std::function<void(const std::string&)> gitChanged = [](const std::string&) {};

    std::optional<Account> account();
    SignInState signInState();
    void signIn();
    const std::shared_ptr<PluginScope>& scope() const { return scope_; }
    const Git& git() const { return git_; }

    // Stores the whole map under its key.
    void storeHosted();
    void storeSetups();

    // A token for pushing and deploying this one project, for an hour.
    rt::Task<AccountToken> pluginToken(HostedProject project);
    // Uploads the committed tree of the folder as a production deployment.
    rt::Task<Uploaded> upload(std::string path, HostedProject project, AccountToken token);
    // A whole production deploy; its outcome lands in hosted, activity and live.
    rt::Task<void> deploy(std::string path);
    // Whether the production address answers, into live.
    rt::Task<void> refresh(std::string path);
    // Starts a check for each hosted path whose liveness is not known yet.
    void refreshAll(const std::vector<std::string>& paths);
    // Drops the project's hosting record, liveness and activity.
    void forget(const std::string& path);

    // Whether the text may name a new project: 1 to 100 of A-Z, a-z, 0-9, ".", "_" and "-", but not
    // "." or "..".
    static bool valid(std::string_view name);
    // The steps of a new set-up, all waiting: "folder" and "commit", then "project", "push" and
    // "deploy" for a hosted project.
    static std::vector<SetupStep> steps(bool hosting);
    // Makes the project's folder with its starter files, shows it, records its set-up and starts the
    // pipeline without waiting for it; the project's path. Throws HostingError when something is
    // there already, or the starter files' error.
    std::string make(const SetupRequest& request);
    // Starts an idle set-up again from its first unfinished step.
    void retry(const std::string& path);
    // Drops an idle set-up.
    void dismissSetup(const std::string& path);

private:
    struct PipelineRun;

    Hosting(std::shared_ptr<PluginScope> scope, Git git) : scope_(std::move(scope)), git_(std::move(git)) {}
    // Revokes the token, whatever comes of it.
    static rt::Task<void> revoke(PluginAccount account, AccountToken token);
    // The pipeline: the set-up's steps in order, each stored as it changes; never throws.
    rt::Task<void> run(std::string path);
    rt::Task<void> runStep(PipelineRun& run, std::string id);
    rt::Task<AccountToken> runToken(PipelineRun& run, HostedProject project);
    void startRun(const std::string& path);
    void setStep(const std::string& path, const std::string& id, SetupStep::State state,
                 std::optional<std::string> detail = std::nullopt);
    void listInPatterns(const std::string& path);
    void restore();
    template <class T>
    std::map<std::string, T> restoredMap(std::string_view key);  // unreadable entries kept aside

    std::shared_ptr<PluginScope> scope_;
    Git git_;
};

}  // namespace vexo::workbench

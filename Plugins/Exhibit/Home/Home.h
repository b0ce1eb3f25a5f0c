#pragma once

// An account owner's hosting home for artifacts: the private repository "vexo-artifacts" whose
// default branch defines the pages application "artifacts", each artifact being one preview
// deployment of it. `ensure` sets the home up on first use: it asks for the repository (making it
// when there is none), clones it with a short-lived token limited to it, and commits and pushes the
// application's definition when the branch lacks one. The clone lives in a private work folder of
// its own and the token is revoked, however the set-up ends. Main thread between its waits.

#include "Kit/Account.h"
#include "Kit/Git.h"

#include "Runtime/Task.h"

#include <functional>
#include <string>
#include <string_view>

namespace vexo::exhibit {

// Where the artifacts code writes its log lines: an event name and a text.
using ArtifactLog = std::function<void(const std::string& event, const std::string& text)>;
// Starts a task of its own that nothing waits for (the scope's task, so disposing ends it).
using TaskStarter = std::function<void(std::function<rt::Task<void>()>)>;

struct Home {
    static constexpr std::string_view repositoryName = "vexo-artifacts";
    static constexpr std::string_view applicationSlug = "artifacts";
    static constexpr std::string_view workFolderPrefix = "vexo-artifacts-home-";
    static constexpr std::string_view committerEmail = "noreply@forgely.dev";
    static constexpr double tokenLifetime = 600;

    std::string owner;
    std::string repository{repositoryName};
    std::string application{applicationSlug};

    Home() = default;
    explicit Home(std::string owner) : owner(std::move(owner)) {}

    // owner/repository
    std::string fullName() const { return owner + "/" + repository; }
    // The application's deployments endpoint.
    std::string path() const { return "/repos/" + owner + "/" + repository + "/applications/" + application + "/deployments"; }
    // "owner/repository · application"
    std::string display() const { return fullName() + " \u00B7 " + application; }

    // Sets the home up, or finds it set up already; throws the account's, git's or the file
    // system's error. The token's revocation is started through `later` and not awaited.
    static rt::Task<void> ensure(PluginAccount account, Home home, ArtifactLog log, TaskStarter later, Git git = Git());

    friend bool operator==(const Home&, const Home&) = default;
};

}  // namespace vexo::exhibit

// Setting up an artifacts home: the repository, the token, the clone and the application's files.

#include "Home/Home.h"

#include "Publisher/WorkFolders.h"

#include "Kit/HTTP.h"
#include "Kit/MainThread.h"
#include "Kit/ULID.h"

#include "Base/FileIO.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace vexo::exhibit {

namespace {

// The repository as the service describes it.
struct HomeRepo {
    // Limits the set-up token to this one repository.
    std::string id;
    URL cloneUrl;
};

void fromJSON(const base::Json& json, HomeRepo& out) {
    out.id = decodeField<std::string>(json, "id");
    out.cloneUrl = decodeField<URL>(json, "cloneUrl");
}

// The body that makes the repository.
struct HomeMake {};

// Sent only when the repository is missing, so a home made here starts private while an existing
// one keeps its visibility.
base::Json toJSON(const HomeMake&) {
    return JSONObjectWriter()
        .field("description", std::string("Pages and files published from Claude Code"))
        .field("visibility", std::string("private"))
        .finish();
}

constexpr std::string_view homeEnvironmentText =
    "name: Production\n"
    "description: Where published artifacts are served\n";

constexpr std::string_view homeReadmeText =
    "# Artifacts\n"
    "\n"
    "Pages and files published from Claude Code. Each one is a preview of the `artifacts` application.\n";

// The id is the only part that varies. It is made once, when the file is first written; later
// set-ups find the file and leave it as it is.
std::string homeApplicationText(const std::string& id) {
    return "id: " + id +
           "\n"
           "version: 1\n"
           "name: Artifacts\n"
           "kind: pages\n"
           "build:\n"
           "  environment: production\n"
           "  output: .\n";
}

// Looks at the entry itself without following links, so a dangling link counts as existing and is
// not written over. A failed look-up also counts as existing, because its type is then something
// other than not_found.
bool homeEntryExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// Makes the folders of `relative` inside the clone, one by one: a component that the cloned tree
// holds as a link or a file stops the set-up, so nothing is ever written outside the clone.
std::filesystem::path homeFolderInside(const std::filesystem::path& clone, const std::filesystem::path& relative) {
    // For ".github/applications" the loop checks or makes ".github" first, then "applications"
    // within it. Checking only the full path would follow a link standing in for ".github".
    std::filesystem::path at = clone;
    for (const auto& part : relative) {
        at /= part;
        std::error_code error;
        auto status = std::filesystem::symlink_status(at, error);
        if (status.type() == std::filesystem::file_type::directory) continue;
        if (status.type() != std::filesystem::file_type::not_found)
            throw std::runtime_error("The artifacts repository holds " + relative.string() + " as something other than a folder.");
        // create_directory also returns false without an error when the folder is already there,
        // so only a false result with an error set is a failure.
        if (!std::filesystem::create_directory(at, error) && error)
            throw base::FileError("create", at, error.value());
    }
    return at;
}

// Runs as a task of its own with nobody waiting, so a failed revocation is dropped. Cancellation
// is passed on, so that the task still ends as cancelled.
rt::Task<void> homeRevokeQuietly(PluginAccount account, AccountToken token) {
    try {
        rt::Task<void> revoking = account.revoke(std::move(token));
        co_await std::move(revoking);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (...) {
    }
}

// The branch the clone's HEAD names; "main" when it names none or one that could pass for an option.
rt::Task<std::string> homeBranch(Git git, std::string clone) {
    // A detached HEAD makes symbolic-ref fail, which leaves this empty and so leads to "main". A
    // name such as "trunk" is kept, while "-x" is replaced.
    std::string branch;
    try {
        rt::Task<std::string> reading = git.run({"symbolic-ref", "--short", "HEAD"}, clone);
        branch = co_await std::move(reading);
    } catch (const GitError&) {
    }
    if (branch.empty() || branch.starts_with('-')) branch = "main";
    co_return branch;
}

rt::Task<void> homeDefine(Git git, Home home, HomeRepo repo, AccountToken token, std::filesystem::path folder,
                          ArtifactLog log) {
    std::filesystem::path clone = folder / "clone";
    // Handed to the clone and the push alone, the two steps that talk to the server; the local
    // steps run without the token.
    Git::Access access{token.secret, repo.cloneUrl.string()};
    // The "--" ends git's options, so neither the address nor the path can be read as one. One
    // commit of history is enough to add files on top. The command runs in "/" because the clone's
    // folder does not exist yet.
    std::vector<std::string> cloning{"clone", "-q", "--depth", "1", "--", repo.cloneUrl.string(), clone.string()};
    rt::Task<std::string> cloned = git.run(std::move(cloning), "/", access);
    co_await std::move(cloned);

    std::filesystem::path applications = std::filesystem::path(".github") / "applications";
    // The application's file is the mark of a finished set-up: when the branch has it, nothing is
    // written, committed or pushed.
    if (homeEntryExists(clone / applications / (home.application + ".yaml"))) co_return;
    std::filesystem::path applicationFolder = homeFolderInside(clone, applications);
    std::filesystem::path environmentFolder = homeFolderInside(clone, std::filesystem::path(".github") / "environments");
    // An environment file or README that the repository already holds is kept; only what is absent
    // gets written.
    if (!homeEntryExists(environmentFolder / "production.yaml"))
        base::writeFileAtomically(environmentFolder / "production.yaml", homeEnvironmentText);
    std::string id = ULID::make(MainThread::loop().clock().wallNow());
    base::writeFileAtomically(applicationFolder / (home.application + ".yaml"), homeApplicationText(id));
    if (!homeEntryExists(clone / "README.md")) base::writeFileAtomically(clone / "README.md", homeReadmeText);

    rt::Task<std::string> naming = homeBranch(git, clone.string());
    std::string branch = co_await std::move(naming);
    // The application's file was just written, so the commit has something to record. The identity
    // is passed with -c, so the commit needs no git configuration on this machine and changes
    // none.
    std::vector<std::vector<std::string>> steps{
        {"checkout", "-q", "-B", branch},
        {"add", "-A"},
        {"-c", "user.name=VEXO", "-c", "user.email=" + std::string(Home::committerEmail), "commit", "-q", "-m",
         "Define the artifacts application"},
    };
    for (auto& step : steps) {
        rt::Task<std::string> running = git.run(std::move(step), clone.string());
        co_await std::move(running);
    }
    // The branch is named in full, so the push does not depend on upstream settings.
    rt::Task<std::string> pushing = git.run({"push", "-q", "origin", "HEAD:" + branch}, clone.string(), access);
    co_await std::move(pushing);
    log("artifacts.home", home.fullName() + " application " + home.application + " defined on " + branch);
}

}  // namespace

rt::Task<void> Home::ensure(PluginAccount account, Home home, ArtifactLog log, TaskStarter later, Git git) {
    std::string path = "/repos/" + home.owner + "/" + home.repository;
    rt::Task<HTTPAnswer> asking = account.request("GET", path, std::nullopt, std::string(PluginAccount::jsonContentType),
                                                  PluginAccount::callTimeout);
    HTTPAnswer answer = co_await std::move(asking);
    HomeRepo repo;
    std::int64_t status = answer.response.statusCode;
    // A 2xx answer describes the home and a 404 means it has yet to be made. Another status, such
    // as 403, ends the set-up here, before a token is issued.
    if (status >= 200 && status <= 299) {
        repo = decodeJSON<HomeRepo>(answer.body);
    } else if (status == 404) {
        rt::Task<HomeRepo> making = account.json<HomeRepo>("PUT", path, HomeMake{});
        repo = co_await std::move(making);
        log("artifacts.home", home.fullName() + " created");
    } else {
        throw PluginAccount::refusal(answer.body, answer.response);
    }
    // The token goes only where the kit's own client would send one.
    checkSendableURL(repo.cloneUrl);

    // Reading and writing code in this single repository is all the token is asked for, with a
    // limited lifetime, so it stays narrow even if the revocation below fails.
    TokenRequest request{{"code:read", "code:write"}, std::vector<std::string>{repo.id}, tokenLifetime,
                         home.fullName() + " setup"};
    rt::Task<AccountToken> issuing = account.token(std::move(request));
    AccountToken token = co_await std::move(issuing);

    // From here on a token exists, so errors are held back until the cleanup is done. Throwing at
    // once would skip the revocation.
    std::exception_ptr failure;
    std::unique_ptr<WorkFolder> folder = WorkFolders::make(workFolderPrefix);
    if (!folder) {
        failure = std::make_exception_ptr(std::runtime_error("Couldn't make a private work folder for the artifacts home."));
    } else {
        try {
            rt::Task<void> defining = homeDefine(git, home, repo, token, folder->path, log);
            co_await std::move(defining);
        } catch (...) {
            failure = std::current_exception();
        }
        // The work folder is let go on success and failure alike, before the token is handed over
        // for revocation.
        folder.reset();
    }
    // The lambda is no coroutine itself: it passes copies to one, whose frame then owns them, so
    // the task does not depend on how long the lambda lives.
    later([account, token] { return homeRevokeQuietly(account, token); });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vexo::exhibit

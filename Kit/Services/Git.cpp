// Running git that changes repositories: its arguments, its environment, its limits, and the
// messages of its failures.

#include "Kit/Git.h"

#include "Kit/GitGuard.h"

#include "Base/Base64.h"
#include "Base/TextShaping.h"
#include "Base/Utf8Repair.h"
#include "Runtime/Background.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vexo {

namespace {

// Cuts in place. The search resumes at the ellipsis just written, so repeats that touch each other
// go too: with the secret "ab", "abab" becomes two ellipses. An empty secret returns at once,
// since find would match it at every position.
void cutEvery(std::string& text, const std::string& secret) {
    if (secret.empty()) return;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "…");
}

// The program git starts on a local remote's side for `subcommand` (run by the shell with the
// remote's path after it): git itself, with nothing the remote repository names.
std::string remoteSide(const std::string& program, std::string_view subcommand) {
    std::string quoted = "'";
    // A single quote can't stand inside a single-quoted shell word, so each one closes the word,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : program) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    return quoted +
           " -c core.hooksPath=/dev/null -c core.fsmonitor=false -c gc.auto=0 -c maintenance.auto=false"
           " -c receive.autogc=false -c receive.denyCurrentBranch=refuse " +
           std::string(subcommand);
}

// Stops watching the awaiting task's cancellation however the run ends.
struct StopWatching {
    Off off;
    // An Off may be empty, so it is tested before the call. As a destructor it also runs when the
    // awaited work throws.
    ~StopWatching() {
        if (off) off();
    }
};

}  // namespace

// Changes a copy, so the Git it is called on goes on refusing the file protocol.
Git Git::withLocalRemotes() const {
    Git git = *this;
    git.localRemotes_ = true;
    return git;
}

// Builds git's own options, then the caller's arguments. With local remotes, {"push", "origin"}
// for /w becomes: -c core.hooksPath=/dev/null -C /w push --receive-pack=... origin.
std::vector<std::string> Git::arguments(const std::vector<std::string>& arguments, const std::string& folder) const {
    std::vector<std::string> all{"-c", "core.hooksPath=/dev/null", "-C", folder};
    all.insert(all.end(), arguments.begin(), arguments.end());
    if (!localRemotes_) return all;
    std::string_view name = GitGuard::subcommand(arguments);
    std::optional<std::string> pinned;
    if (name == "clone" || name == "fetch" || name == "pull")
        pinned = "--upload-pack=" + remoteSide(program_, "upload-pack");
    else if (name == "push")
        pinned = "--receive-pack=" + remoteSide(program_, "receive-pack");
    if (pinned) {
        // The search starts past the four leading entries, so a folder that happens to be called
        // "push" isn't taken for the subcommand. The option belongs to the subcommand and must
        // follow it directly.
        auto at = std::ranges::find(all.begin() + 4, all.end(), name);
        all.insert(at + 1, std::move(*pinned));
    }
    return all;
}

// May block: for a subcommand that can run drivers it first starts another git to list them, with
// a limit of its own. The callers here therefore build the command inside their background call.
base::ProcessCommand Git::command(const std::vector<std::string>& arguments, const std::string& folder,
                                  const std::optional<Access>& access) const {
    GitSettings settings = GitGuard::programSlots();
    if (GitGuard::mayRunDrivers(arguments)) {
        GitSettings drivers = GitGuard::repositoryDrivers(program_, folder, limit_);
        settings.insert(settings.end(), drivers.begin(), drivers.end());
    }
    if (localRemotes_) {
        // The guard's protocol.allow=never covers protocols without a setting of their own, so
        // file needs its own entry to work. The other three keep the run from going on into
        // submodules.
        for (auto [name, value] : {std::pair{"protocol.file.allow", "always"}, {"submodule.recurse", "false"},
                                   {"fetch.recurseSubmodules", "false"}, {"push.recurseSubmodules", "no"}})
            settings.emplace_back(name, value);
    }
    if (access) {
        // Scoped to the token's address: a push URL or a rewrite rule of the repository that sends
        // the push elsewhere sends it without the header.
        settings.emplace_back("http." + access->url + ".extraHeader", "Authorization: " + authorization(access->token));
        // Git then fails on a redirect instead of following it with the header attached.
        settings.emplace_back("http.followRedirects", "false");
        settings.emplace_back("http.sslVerify", "true");
    }
    // GitGuard drops every inherited git variable, the tracing ones (which print headers) among them.
    base::Environment variables = GitGuard::environment(settings);
    // For /work/app the ceiling is /work: git looks for a repository in the folder but doesn't
    // climb above it, so a folder without one gives an error rather than work on an enclosing
    // repository.
    variables["GIT_CEILING_DIRECTORIES"] = std::filesystem::path(folder).lexically_normal().parent_path().string();
    variables["GIT_TERMINAL_PROMPT"] = "0";
    // Works as a pair with the next variable: git gives up an HTTP transfer that stays under this
    // speed for that long.
    variables["GIT_HTTP_LOW_SPEED_LIMIT"] = std::string(lowSpeedLimit);
    variables["GIT_HTTP_LOW_SPEED_TIME"] = std::string(lowSpeedTime);
    return base::ProcessCommand{program_, this->arguments(arguments, folder), std::nullopt, std::move(variables)};
}

// Basic authentication with "x" as the user and the token as the password. redacted() encodes the
// same string to find it in messages, so the two must change together.
std::string Git::authorization(const std::string& token) {
    return "Basic " + base::base64Encode("x:" + token);
}

// Git may print the header as well as the token, so both the encoded and the plain form are cut.
std::string Git::redacted(std::string text, const std::optional<std::string>& token) {
    if (!token) return text;
    cutEvery(text, base::base64Encode("x:" + *token));
    cutEvery(text, *token);
    return text;
}

rt::Task<Data> Git::exec(std::vector<std::string> arguments, std::string folder, std::optional<Access> access) const {
    rt::Task<Data> running = execTo(std::move(arguments), std::move(folder), std::move(access), std::nullopt);
    co_return co_await std::move(running);
}

// Throws GitError unless git exits with 0. With `outputTo` set, that descriptor is handed to the
// process runner for the output.
rt::Task<Data> Git::execTo(std::vector<std::string> arguments, std::string folder, std::optional<Access> access,
                           std::optional<int> outputTo) const {
    // An owned copy, because subcommand() returns a view into `arguments`, which are moved away
    // below. The token is copied for the same reason: `access` moves too.
    std::string name(GitGuard::subcommand(arguments));
    std::optional<std::string> token = access ? std::optional(access->token) : std::nullopt;
    auto runIt = [git = *this, arguments = std::move(arguments), folder, access = std::move(access), outputTo] {
        base::RunRequest request;
        request.command = git.command(arguments, folder, access);
        request.timeout = git.limit_;
        request.outputTo = outputTo;
        return base::runProcess(request);
    };
    base::RunResult result = co_await rt::background(std::move(runIt));
    if (!result.started) throw GitError("git " + name + ": " + result.launchError.value_or("couldn't start"));
    if (result.timedOut) throw GitError("git " + name + ": timed out");
    if (result.status == 0) co_return Data(result.output.begin(), result.output.end());
    std::string detail(base::text::trimmed(base::repairUtf8(result.error)));
    // Git can fail without a word on stderr; the message then reads, for example, "git push: exit
    // 128". A run ended by a signal has no status and reports the signal's number.
    if (detail.empty())
        detail = result.status ? "exit " + std::to_string(*result.status)
                               : "signal " + std::to_string(result.signal.value_or(0));
    throw GitError("git " + name + ": " + redacted(std::move(detail), token));
}

// Hands over a copy of this Git, so the task doesn't depend on this object staying alive until it
// finishes.
rt::Task<ProcessResult> Git::attempt(std::vector<std::string> arguments, std::string folder) const {
    return attemptWith(*this, std::move(arguments), std::move(folder));
}

// Unlike execTo, returns a failed run as a result instead of throwing, and lets the awaiting
// task's cancellation reach the process.
rt::Task<ProcessResult> Git::attemptWith(Git git, std::vector<std::string> arguments, std::string folder) {
    std::shared_ptr<base::ProcessCancel> cancel;
    try {
        cancel = std::make_shared<base::ProcessCancel>();
    } catch (const std::system_error& error) {
        co_return ProcessResult{.launchError = error.what()};
    }
    rt::CancellationToken token = co_await rt::currentToken();
    // Registered before the process is started, so a cancellation in between is already recorded
    // in `cancel`. Callback and background call share ownership of it.
    StopWatching watching{token.onCancel([cancel] { cancel->cancel(); })};
    auto runIt = [git = std::move(git), arguments = std::move(arguments), folder = std::move(folder), cancel] {
        base::RunRequest request;
        request.command = git.command(arguments, folder, std::nullopt);
        request.timeout = git.limit_;
        request.cancel = cancel;
        // No terminal of ours to ask on, for git or anything it starts.
        request.group = base::ProcessGroup::newSession;
        return base::runProcess(request);
    };
    base::RunResult result = co_await rt::background(std::move(runIt));
    co_return ProcessResult::from(result);
}

// The output as text, repaired to valid UTF-8 and trimmed; exec() is the one to use where the
// exact bytes matter.
rt::Task<std::string> Git::run(std::vector<std::string> arguments, std::string folder,
                               std::optional<Access> access) const {
    rt::Task<Data> bytes = exec(std::move(arguments), std::move(folder), std::move(access));
    Data output = co_await std::move(bytes);
    co_return std::string(base::text::trimmed(base::repairUtf8(output)));
}

const std::vector<std::string>& Git::archiveArguments() {
    // Naming the tree instead of the commit keeps the commit's id out of the archive. The
    // pathspecs take everything in the folder except .github.
    static const std::vector<std::string> list{"archive", "--format=tar.gz", "HEAD^{tree}", "--", ".",
                                               ":(exclude).github"};
    return list;
}

// `into` is passed on as a bare number, so the caller must keep it open until the task is done.
rt::Task<void> Git::archive(std::string folder, int into) const {
    rt::Task<Data> writing = execTo(archiveArguments(), std::move(folder), std::nullopt, into);
    co_await std::move(writing);
}

}  // namespace vexo

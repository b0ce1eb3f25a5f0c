// Running git for project creation and hosting: its arguments, its environment, its limits, and
// the messages of its failures.

#include "Hosting/Git.h"

#include "Hosting/HostingError.h"

#include "Base/Base64.h"
#include "Base/TextShaping.h"
#include "Base/Utf8Repair.h"
#include "Runtime/Background.h"

#include <filesystem>

namespace vexo::workbench {

namespace {

// Variables that would point git at another repository than the folder's own.
constexpr std::string_view gitRepositoryVariables[] = {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"};

// Variables that make git print its HTTP headers (the token's among them) to standard error.
bool gitTracesHeaders(const std::string& name) {
    // The prefix takes in the whole family, GIT_TRACE_CURL for example; GIT_CURL_VERBOSE lacks it
    // and needs its own test.
    return name.starts_with("GIT_TRACE") || name == "GIT_CURL_VERBOSE";
}

void cutEvery(std::string& text, const std::string& secret) {
    // An empty text is found at every position, so without this return the loop below would insert
    // marks forever.
    if (secret.empty()) return;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "…");
}

}  // namespace

std::vector<std::string> Git::arguments(const std::vector<std::string>& arguments, const std::string& folder) const {
    // Both options belong to git itself and have to stand before the subcommand. With the hooks
    // path at /dev/null git finds no hooks to run, and -C makes it work as if started in the
    // folder.
    std::vector<std::string> all{"-c", "core.hooksPath=/dev/null", "-C", folder};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

base::ProcessCommand Git::command(const std::vector<std::string>& arguments, const std::string& folder,
                                  const std::optional<std::string>& token) const {
    base::Environment variables = base::inheritedEnvironment();
    for (std::string_view name : gitRepositoryVariables) variables.erase(std::string(name));
    // Stops git's upward search for a repository: for the folder /home/a/site the ceiling is
    // /home/a, so a repository there or higher up is not taken for the folder's own.
    variables["GIT_CEILING_DIRECTORIES"] = std::filesystem::path(folder).lexically_normal().parent_path().string();
    // Git then fails instead of asking for a user name or password on a terminal, where nobody
    // would answer.
    variables["GIT_TERMINAL_PROMPT"] = "0";
    // Together with the next variable this makes git give up an HTTP transfer that stays below the
    // given speed for the given time.
    variables["GIT_HTTP_LOW_SPEED_LIMIT"] = std::string(lowSpeedLimit);
    variables["GIT_HTTP_LOW_SPEED_TIME"] = std::string(lowSpeedTime);
    if (token) {
        std::erase_if(variables, [](const auto& entry) { return gitTracesHeaders(entry.first); });
        // The header travels as configuration in the environment, so the token stays out of the
        // argument list that process listings show. The count tells git how many key and value
        // pairs to read; setting it to 1 also leaves out inherited pairs numbered 1 and up.
        variables["GIT_CONFIG_COUNT"] = "1";
        variables["GIT_CONFIG_KEY_0"] = "http.extraHeader";
        variables["GIT_CONFIG_VALUE_0"] = "Authorization: " + authorization(*token);
    }
    return base::ProcessCommand{program_, this->arguments(arguments, folder), std::nullopt, std::move(variables)};
}

std::string Git::authorization(const std::string& token) {
    // Basic authentication encodes "user:password"; here the user is "x" and the token is the
    // password. The token "abc" gives "Basic eDphYmM=".
    return "Basic " + base::base64Encode("x:" + token);
}

std::string Git::redacted(std::string text, const std::optional<std::string>& token) {
    if (!token) return text;
    // The encoded form doesn't contain the token's own letters, so each form has to be cut
    // separately. It must be built exactly as in authorization() or it would not be found.
    cutEvery(text, base::base64Encode("x:" + *token));
    cutEvery(text, *token);
    return text;
}

rt::Task<Data> Git::exec(std::vector<std::string> arguments, std::string folder, std::optional<std::string> token) const {
    rt::Task<Data> running = execTo(std::move(arguments), std::move(folder), std::move(token), std::nullopt);
    co_return co_await std::move(running);
}

rt::Task<Data> Git::execTo(std::vector<std::string> arguments, std::string folder, std::optional<std::string> token,
                           std::optional<int> outputTo) const {
    base::RunRequest request;
    // The arguments are passed without moving them, because the first one is read below for the
    // error messages.
    request.command = command(arguments, folder, token);
    request.timeout = limit_;
    request.outputTo = outputTo;
    std::string name = arguments.empty() ? std::string() : arguments.front();
    auto runIt = [request = std::move(request)] { return base::runProcess(request); };
    // runProcess blocks until git ends, so it runs in the background while this coroutine is
    // suspended.
    base::RunResult result = co_await rt::background(std::move(runIt));
    if (!result.started) throw HostingError("git " + name + ": " + result.launchError.value_or("couldn't start"));
    // Checked before the status, so a run cut off by the limit is reported as a timeout and not as
    // an exit code or signal.
    if (result.timedOut) throw HostingError("git " + name + ": timed out");
    // The status is empty when git didn't exit by itself; an empty optional never equals 0, so
    // such a run goes on to the error below.
    if (result.status == 0) co_return Data(result.output.begin(), result.output.end());
    std::string detail(base::text::trimmed(base::repairUtf8(result.error)));
    // Git can fail without writing anything; the message then names the exit code or the signal,
    // such as "exit 128".
    if (detail.empty())
        detail = result.status ? "exit " + std::to_string(*result.status)
                               : "signal " + std::to_string(result.signal.value_or(0));
    // Git's error text may repeat what it was given, so the token is cut out before the text can
    // reach a view.
    throw HostingError("git " + name + ": " + redacted(std::move(detail), token));
}

rt::Task<std::string> Git::run(std::vector<std::string> arguments, std::string folder,
                               std::optional<std::string> token) const {
    rt::Task<Data> bytes = exec(std::move(arguments), std::move(folder), std::move(token));
    Data output = co_await std::move(bytes);
    // Trimming drops the line break git ends its output with, so a commit hash can be used as it
    // is. Output whose exact bytes matter has to come from exec().
    co_return std::string(base::text::trimmed(base::repairUtf8(output)));
}

const std::vector<std::string>& Git::archiveArguments() {
    // Only what is committed at HEAD goes in, not edits in the folder. "--" ends the revisions,
    // "." takes the whole tree, and the last pathspec leaves .github out again.
    static const std::vector<std::string> list{"archive", "--format=tar.gz", "HEAD^{tree}", "--", ".",
                                               ":(exclude).github"};
    return list;
}

rt::Task<void> Git::archive(std::string folder, int into) const {
    // Packing reads only the local repository, so no token is passed. The descriptor remains the
    // caller's and has to stay open until this task ends.
    rt::Task<Data> writing = execTo(archiveArguments(), std::move(folder), std::nullopt, into);
    co_await std::move(writing);
}

}  // namespace vexo::workbench

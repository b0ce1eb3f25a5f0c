// Running git that changes repositories: its arguments, its environment, its limits, and the
// messages of its failures.

#include "Kit/Git.h"

#include "Kit/GitGuard.h"

#include "Base/Base64.h"
#include "Base/TextShaping.h"
#include "Base/Utf8Repair.h"
#include "Runtime/Background.h"

#include <filesystem>

namespace vexo {

namespace {

void cutEvery(std::string& text, const std::string& secret) {
    if (secret.empty()) return;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "…");
}

}  // namespace

std::vector<std::string> Git::arguments(const std::vector<std::string>& arguments, const std::string& folder) const {
    std::vector<std::string> all{"-c", "core.hooksPath=/dev/null", "-C", folder};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

base::ProcessCommand Git::command(const std::vector<std::string>& arguments, const std::string& folder,
                                  const std::optional<Access>& access) const {
    GitSettings settings = GitGuard::programSlots();
    if (GitGuard::mayRunDrivers(arguments)) {
        GitSettings drivers = GitGuard::repositoryDrivers(program_, folder, limit_);
        settings.insert(settings.end(), drivers.begin(), drivers.end());
    }
    if (access) {
        // Scoped to the token's address: a push URL or a rewrite rule of the repository that sends
        // the push elsewhere sends it without the header.
        settings.emplace_back("http." + access->url + ".extraHeader", "Authorization: " + authorization(access->token));
        settings.emplace_back("http.followRedirects", "false");
        settings.emplace_back("http.sslVerify", "true");
    }
    // GitGuard drops every inherited git variable, the tracing ones (which print headers) among them.
    base::Environment variables = GitGuard::environment(settings);
    variables["GIT_CEILING_DIRECTORIES"] = std::filesystem::path(folder).lexically_normal().parent_path().string();
    variables["GIT_TERMINAL_PROMPT"] = "0";
    variables["GIT_HTTP_LOW_SPEED_LIMIT"] = std::string(lowSpeedLimit);
    variables["GIT_HTTP_LOW_SPEED_TIME"] = std::string(lowSpeedTime);
    return base::ProcessCommand{program_, this->arguments(arguments, folder), std::nullopt, std::move(variables)};
}

std::string Git::authorization(const std::string& token) {
    return "Basic " + base::base64Encode("x:" + token);
}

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

rt::Task<Data> Git::execTo(std::vector<std::string> arguments, std::string folder, std::optional<Access> access,
                           std::optional<int> outputTo) const {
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
    if (detail.empty())
        detail = result.status ? "exit " + std::to_string(*result.status)
                               : "signal " + std::to_string(result.signal.value_or(0));
    throw GitError("git " + name + ": " + redacted(std::move(detail), token));
}

rt::Task<std::string> Git::run(std::vector<std::string> arguments, std::string folder,
                               std::optional<Access> access) const {
    rt::Task<Data> bytes = exec(std::move(arguments), std::move(folder), std::move(access));
    Data output = co_await std::move(bytes);
    co_return std::string(base::text::trimmed(base::repairUtf8(output)));
}

const std::vector<std::string>& Git::archiveArguments() {
    static const std::vector<std::string> list{"archive", "--format=tar.gz", "HEAD^{tree}", "--", ".",
                                               ":(exclude).github"};
    return list;
}

rt::Task<void> Git::archive(std::string folder, int into) const {
    rt::Task<Data> writing = execTo(archiveArguments(), std::move(folder), std::nullopt, into);
    co_await std::move(writing);
}

}  // namespace vexo

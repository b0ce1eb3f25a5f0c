// Finding `lane`: the login shell's answer or the install folder, its version, and the protocol
// text that `lane init` writes into a scratch repository.

#include "LaneSetup.h"

#include "Kit/Git.h"
#include "Kit/PluginScope.h"

#include "Base/ForeignFile.h"
#include "Base/Uuid.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vexo::causeway {

namespace {

// AGENTS.md is a note for agents; anything larger is not one `lane init` wrote.
constexpr std::size_t agentsFileLimit = 4 << 20;

std::string trimmed(const std::string& text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Argument lists are made outside the coroutines: g++ 12 miscompiles an initializer list there.
std::vector<std::string> versionArguments() { return {"--version"}; }
std::vector<std::string> gitInitArguments() { return {"init", "-q"}; }
constexpr std::chrono::seconds gitInitLimit{10};
std::vector<std::string> laneInitArguments() { return {"init"}; }

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

rt::Task<std::optional<LaneSetup::Look>> LaneSetup::find() {
    ProcessRequest lookUp{.program = ProcessRequest::shell("command -v lane"), .timeout = 15};
    ProcessResult onPath = co_await scope_->run(std::move(lookUp));
    const std::string first = onPath.succeeded() ? trimmed(onPath.output) : std::string();
    const std::string second = installDir_ + "/lane";
    std::string program;
    if (isExecutableFile(first))
        program = first;
    else if (isExecutableFile(second))
        program = second;
    else
        co_return std::nullopt;

    ProcessRequest ask{.program = ProcessRequest::executable(URL::fileURL(program), versionArguments()), .timeout = 10};
    ProcessResult version = co_await scope_->run(std::move(ask));
    std::string text = trimmed(version.output);
    if (!version.succeeded() || !text.starts_with("lane")) co_return std::nullopt;
    std::optional<std::string> protocol = co_await protocolText(program);
    co_return Look{program, text, std::move(protocol)};
}

rt::Task<std::optional<std::string>> LaneSetup::protocolText(std::string program) {
    // A folder of our own: made by one exclusive mkdir, never one that someone put there first.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lane-protocol-" + base::Uuid::random().toString());
    if (::mkdir(folder.c_str(), 0700) != 0) co_return std::nullopt;

    std::optional<std::string> section;
    ProcessResult init = co_await Git(std::string(Git::defaultProgram), gitInitLimit).attempt(gitInitArguments(), folder.string());
    if (init.succeeded()) {
        ProcessRequest write{.program = ProcessRequest::executable(URL::fileURL(program), laneInitArguments()),
                             .directory = URL::fileURL(folder.string()),
                             .timeout = 20};
        ProcessResult laneInit = co_await scope_->run(std::move(write));
        if (laneInit.succeeded())
            if (std::optional<base::ForeignFile> agents = base::readForeignFile(folder / "AGENTS.md", agentsFileLimit))
                section = protocolSection(std::string(agents->bytes.begin(), agents->bytes.end()));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    co_return section;
}

}  // namespace vexo::causeway

// Installing `lane`: the installer is fetched, its SHA-256 digest checked on the bytes in memory,
// and only then written to a new file of our own that "/bin/sh" runs with a plain PATH.

#include "LaneSetup.h"

#include "Kit/HTTP.h"
#include "Kit/PluginScope.h"

#include "Base/Sha256.h"
#include "Base/UniqueFd.h"
#include "Base/Uuid.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vexo::causeway {

namespace {

// An installer script is small; a larger answer is not the installer.
constexpr std::size_t installerLimit = 16 << 20;

bool sameHex(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lastLine(const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find_last_of('\n');
        std::string_view line = end == std::string_view::npos ? rest : rest.substr(end + 1);
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos) return std::string(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
        if (end == std::string_view::npos) break;
        rest = rest.substr(0, end);
    }
    return {};
}

// Writes the bytes to a new file at `path`: created exclusively, never through a link, readable
// only by us. Nothing on success, else why not; a file it made and could not fill is removed, and
// whatever stood at the name before is left alone.
std::optional<std::string> writeNew(const std::filesystem::path& path, const Data& bytes) {
    base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return std::string(std::strerror(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string failure = n < 0 ? std::strerror(errno) : "The installer could not be written.";
            ::unlink(path.c_str());
            return failure;
        }
        written += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

// "/bin/sh" with the script, directly, and a plain PATH. Made outside the coroutine: g++ 12
// miscompiles an initializer list there.
ProcessRequest installerRun(const std::filesystem::path& script, double timeout) {
    return {.program = ProcessRequest::executable(URL::fileURL("/bin/sh"), {script.string()}),
            .environment = {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}},
            .timeout = timeout};
}

}  // namespace

rt::Task<std::optional<std::string>> LaneSetup::runInstaller() {
    const URL address(setting("installerURL").value_or(""));
    const std::string scheme = address.scheme();
    if ((scheme != "https" && scheme != "http") || address.host().empty())
        co_return "The installer address (installerURL) isn't a valid web address.";
    const std::string host = address.host();

    HTTPAnswer answer;
    try {
        HTTPRequest fetch{.url = address, .redirects = 10, .maxBody = installerLimit};
        answer = co_await sendHTTP(std::move(fetch));
    } catch (const HTTPError& error) {
        co_return std::string(error.what());
    }
    if (answer.response.statusCode != 200)
        co_return host + " answered " + std::to_string(answer.response.statusCode) + ".";
    if (answer.body.size() < 2 || answer.body[0] != '#' || answer.body[1] != '!')
        co_return host + " didn't send its installer.";
    const std::optional<std::string> expected = setting("installerSHA256");
    if (!expected || !sameHex(base::sha256Hex(answer.body), *expected))
        co_return "The installer from " + host + " doesn't match its expected SHA-256 digest.";

    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("lane-install-" + base::Uuid::random().toString() + ".sh");
    if (std::optional<std::string> failure = writeNew(script, answer.body)) co_return failure;
    ProcessRequest request = installerRun(script, options_.installerTimeout);
    ProcessResult run = co_await scope_->run(std::move(request));
    std::error_code ignored;
    std::filesystem::remove(script, ignored);

    if (run.succeeded()) co_return std::nullopt;
    if (run.launchError) co_return *run.launchError;
    if (std::string line = lastLine(run.combined()); !line.empty()) co_return line;
    const std::string status = run.status && !run.timedOut ? std::to_string(*run.status) : "a signal";
    co_return "The installer exited with " + status + ".";
}

}  // namespace vexo::causeway

// Handing URLs and files to the default applications, and revealing files in the file manager.

#include "UI/Services/Opener.h"

#include "UI/Services/Dialogs.h"

#include "Base/PercentEncoding.h"
#include "Base/Process.h"
#include "Base/TextShaping.h"
#include "Runtime/MainLoop.h"
#include "Runtime/ThreadPool.h"

#include <cctype>
#include <chrono>
#include <system_error>

namespace vexo::ui {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<Opener>& sharedOpener() {
    static std::shared_ptr<Opener> opener = std::make_shared<Opener>(Opener::Run{});
    return opener;
}

bool hasSpaceOrControl(std::string_view text) {
    for (unsigned char ch : text)
        if (ch <= 0x20 || ch == 0x7f) return true;
    return false;
}

std::string loweredScheme(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme(text.substr(0, colon));
    for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return scheme;
}

// The path of a "file:" URL on this machine (no host, or "localhost"), percent-decoded.
std::optional<std::string> filePath(std::string_view url) {
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    return base::percentDecode(rest.substr(0, rest.find_first_of("?#")));
}

std::optional<std::string> existingFile(const std::string& path) {
    fs::path file(path);
    if (path.empty() || path.find('\0') != std::string::npos || !file.is_absolute()) return std::nullopt;
    std::error_code error;
    if (!fs::exists(file, error)) return std::nullopt;
    return file.lexically_normal().string();
}

// What the person asked to open could not be: said where they look, not only in the log.
void tellUnopened(const std::string& shown, std::string why) {
    Dialogs::shared().alert(Alert{.message = "Couldn't open " + shown, .informative = std::move(why)}, [](std::size_t) {});
}

std::function<void(bool)> tellWhenUnopened(std::string shown) {
    return [shown = std::move(shown)](bool opened) {
        if (!opened) tellUnopened(shown, "No application on this computer opened it (xdg-open failed).");
    };
}

// How a target is named to the person: a file by its name, anything else as given.
std::string shownName(std::string_view target) {
    if (target.starts_with("/")) return fs::path(target).filename().string();
    if (loweredScheme(target) == "file")
        if (std::optional<std::string> path = filePath(target)) return fs::path(*path).filename().string();
    return std::string(target);
}

}  // namespace

std::optional<std::string> openableTarget(std::string_view target) {
    std::string scheme = loweredScheme(target);
    if (scheme == "http" || scheme == "https") {
        std::string_view rest = target.substr(scheme.size() + 1);
        if (!rest.starts_with("//") || rest.size() == 2 || hasSpaceOrControl(target)) return std::nullopt;
        return std::string(target);
    }
    // A mail link goes to the mail application; it names no file and runs nothing of its own.
    if (scheme == "mailto") {
        if (target.size() == scheme.size() + 1 || hasSpaceOrControl(target)) return std::nullopt;
        return std::string(target);
    }
    if (scheme == "file") {
        std::optional<std::string> path = filePath(target);
        if (!path || hasSpaceOrControl(target)) return std::nullopt;
        return existingFile(*path);
    }
    if (!target.empty() && target.front() == '/') {
        if (base::text::hasControlCharacter(target)) return std::nullopt;
        return existingFile(std::string(target));
    }
    return std::nullopt;
}

std::string fileURI(const fs::path& path) { return "file://" + base::percentEncodePath(path.string()); }

Opener::Opener(Run run) : run_(std::move(run)) {}

Opener::~Opener() = default;

Opener& Opener::shared() { return *sharedOpener(); }

void Opener::setShared(std::shared_ptr<Opener> opener) {
    sharedOpener() = opener ? std::move(opener) : std::make_shared<Opener>(Run{});
}

bool Opener::open(std::string_view target) {
    std::optional<std::string> argument = openableTarget(target);
    if (!argument || !run_) return false;
    run_({{"xdg-open", *argument}, false}, tellWhenUnopened(shownName(*argument)));
    return true;
}

bool Opener::openOrTell(std::string_view target) {
    if (open(target)) return true;
    const bool file = target.starts_with("/") || loweredScheme(target) == "file";
    std::string why = openableTarget(target) ? "No default application can be asked from here."
                      : file                 ? "The file is not there."
                                             : "Only web addresses, mail links and files open outside the workbench.";
    tellUnopened(shownName(target), std::move(why));
    return false;
}

bool Opener::reveal(const std::vector<fs::path>& files) {
    std::vector<fs::path> shown;
    for (const fs::path& file : files)
        if (std::optional<std::string> path = existingFile(file.string())) shown.emplace_back(*path);
    if (shown.empty() || !run_) return false;
    std::string items = "[";
    for (const fs::path& file : shown) items += (items.size() > 1 ? ", '" : "'") + fileURI(file) + "'";
    items += "]";
    Program ask{{"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                 "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems", items, ""},
                true};
    std::string folder = shown.front().parent_path().string();
    run_(std::move(ask), [run = run_, folder](bool shownThere) {
        if (!shownThere) run({{"xdg-open", folder}, false}, tellWhenUnopened(folder));
    });
    return true;
}

Opener::Run Opener::systemPrograms(rt::MainLoop& loop) {
    return [poster = loop.poster()](Program program, std::function<void(bool)> done) {
        rt::ThreadPool::shared().execute([poster, program = std::move(program), done = std::move(done)] {
            base::RunRequest request;
            std::vector<std::string> arguments;
            // xdg-open may stay until the application it started quits: it runs in a session of
            // its own, so the end of the wait (which stops only setsid, waiting in our group) leaves
            // it and its application running; a failure it reports before then is heard.
            if (!program.waitsForExit) arguments = {"setsid", "--wait"};
            arguments.insert(arguments.end(), program.argv.begin(), program.argv.end());
            request.command = {"/usr/bin/env", std::move(arguments), std::nullopt, std::nullopt};
            request.timeout = std::chrono::seconds(10);
            base::RunResult result = base::runProcess(request);
            bool succeeded = result.started && (result.status == 0 || (!program.waitsForExit && result.timedOut));
            poster.post([done, succeeded] { done(succeeded); });
        });
    };
}

}  // namespace vexo::ui

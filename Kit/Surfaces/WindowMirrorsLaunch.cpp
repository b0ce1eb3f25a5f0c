// Resolving and launching applications for window mirrors: `.desktop` files and executables.

#include "Kit/WindowMirrors.h"

#include "Surfaces/RunningCopies.h"

#include "Kit/MainThread.h"

#include "Base/DesktopEntry.h"
#include "Base/FileParts.h"
#include "Base/Process.h"
#include "Base/UserFolders.h"
#include "Runtime/Background.h"
#include "Runtime/Sleep.h"
#include "Windows/WindowServer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace vexo {

namespace {

struct AppDescription {
    std::vector<std::string> argv;
    std::string bundleID;
    std::string name;
};

std::vector<std::filesystem::path> applicationFolders() {
    std::vector<std::filesystem::path> folders{base::dataHome() / "applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream parts(list);
    for (std::string part; std::getline(parts, part, ':');)
        if (!part.empty()) folders.push_back(std::filesystem::path(part) / "applications");
    return folders;
}

std::optional<AppDescription> describeApp(const std::string& path) {
    std::filesystem::path file(path);
    if (file.extension() == ".desktop") {
        std::optional<base::DesktopEntry> entry = base::readDesktopEntry(file);
        if (!entry || entry->argv.empty()) return std::nullopt;
        AppDescription app{entry->argv, entry->windowClass, entry->name};
        if (app.bundleID.empty()) app.bundleID = file.stem().string();
        if (app.name.empty()) app.name = file.stem().string();
        return app;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0) return std::nullopt;
    return AppDescription{{path}, file.filename().string(), file.filename().string()};
}

// The first desktop entry of the folder, by name, whose windows carry the class.
std::optional<std::string> entryWithWindowClass(const std::filesystem::path& folder, const std::string& windowClass) {
    std::vector<std::string> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".desktop") entries.push_back(it->path().string());
    std::ranges::sort(entries);
    for (const std::string& entry : entries) {
        std::optional<AppDescription> app = describeApp(entry);
        if (app && app->bundleID == windowClass) return entry;
    }
    return std::nullopt;
}

std::string resolvedProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return std::filesystem::weakly_canonical(program).string();
    const char* path = std::getenv("PATH");
    std::stringstream parts(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(parts, folder, ':');) {
        std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return std::filesystem::weakly_canonical(candidate).string();
    }
    return program;
}

bool ownedByThisUser(pid_t pid) {
    struct stat info {};
    return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == ::getuid();
}

}  // namespace

// The program's copies this user runs in this session: those among the window server's clients.
// Copies on another display (another session, or another test's server) or of another user are no
// concern of a relaunch here, and neither is this process (an X client too, which may be the
// program itself): none of them is ever asked to quit.
std::vector<pid_t> runningCopies(const std::string& program) {
    std::shared_ptr<windows::WindowServer> server = windows::WindowServer::shared();
    if (!server) return {};
    std::vector<std::int32_t> clients = server->clientProcesses();
    std::ranges::sort(clients);
    const auto last = std::ranges::unique(clients);
    clients.erase(last.begin(), last.end());
    std::vector<pid_t> pids;
    for (std::int32_t pid : clients) {
        std::error_code error;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && exe == program && pid != ::getpid() && ownedByThisUser(pid)) pids.push_back(static_cast<pid_t>(pid));
    }
    return pids;
}

namespace {

rt::Task<void> pollPause(rt::MainLoop* loop) { co_await rt::sleep(*loop, std::chrono::milliseconds(250)); }

// Gone, or ended and waiting only to be reaped by whoever adopted it.
bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::string line = base::readFileHead("/proc/" + std::to_string(pid) + "/stat", 4096).value_or("");
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool allGone(const std::vector<pid_t>& pids) { return std::ranges::all_of(pids, processGone); }

rt::Task<void> waitUntilGone(std::vector<pid_t> pids, std::chrono::milliseconds limit) {
    rt::MainLoop& loop = MainThread::loop();
    auto deadline = loop.clock().monotonicNow() + limit;
    while (!allGone(pids) && loop.clock().monotonicNow() < deadline) {
        rt::Task<void> pause = pollPause(&loop);
        co_await std::move(pause);
    }
}

// Starts the program in a session of its own and hands back its process id: a shell (given the
// words as arguments, never as script text) puts it in the background and reports its id, so the
// application is no child of this process and outlives it.
// A launch is not a request for focus: the startup id's "_TIME0" tells the program's toolkit to map
// its window with a user time of 0, which window managers take as "do not focus on map".
pid_t startDetached(const std::vector<std::string>& argv) {
    static std::atomic<unsigned> launches{0};
    base::RunRequest request;
    request.command.environment = base::inheritedEnvironment();
    (*request.command.environment)["DESKTOP_STARTUP_ID"] =
        "vexo-" + std::to_string(::getpid()) + "-" + std::to_string(++launches) + "_TIME0";
    request.command.executable = "/bin/sh";
    request.command.arguments = {"-c", "\"$@\" </dev/null >/dev/null 2>&1 & echo $!", "sh"};
    request.command.arguments.insert(request.command.arguments.end(), argv.begin(), argv.end());
    request.timeout = std::chrono::seconds(10);
    base::RunResult result = base::runProcess(request);
    try {
        return static_cast<pid_t>(std::stol(std::string(result.output.begin(), result.output.end())));
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

URL WindowMirrors::appURL(const std::optional<std::string>& path, const std::optional<std::string>& bundleID) {
    if (path) {
        std::string expanded = base::expandingTilde(*path);
        std::error_code error;
        if (std::filesystem::exists(expanded, error)) return URL::fileURL(expanded);
        throw LaunchError("no app at " + *path);
    }
    if (bundleID) {
        const std::vector<std::filesystem::path> folders = applicationFolders();
        for (const std::filesystem::path& folder : folders) {
            std::filesystem::path file = folder / (*bundleID + ".desktop");
            std::error_code error;
            if (std::filesystem::is_regular_file(file, error)) return URL::fileURL(file.string());
        }
        // The id a window carries is its class, which an entry names as its StartupWMClass.
        for (const std::filesystem::path& folder : folders)
            if (std::optional<std::string> entry = entryWithWindowClass(folder, *bundleID)) return URL::fileURL(*entry);
        throw LaunchError("no app with bundle id " + *bundleID);
    }
    throw LaunchError("pass path or bundle_id");
}

rt::Task<MirrorWindow> WindowMirrors::launch(URL app, bool relaunch) {
    const std::string path = app.path();
    std::optional<AppDescription> described = app.isFileURL() ? describeApp(path) : std::nullopt;
    if (!described) throw LaunchError(path + " has no bundle id");
    const AppDescription description = *described;
    rt::MainLoop& loop = MainThread::loop();

    std::vector<pid_t> running = runningCopies(resolvedProgram(description.argv[0]));
    if (relaunch && !running.empty()) {
        for (pid_t pid : running) ::kill(pid, SIGTERM);
        rt::Task<void> quitting = waitUntilGone(running, std::chrono::seconds(5));
        co_await std::move(quitting);
        if (!allGone(running)) {
            for (pid_t pid : running) ::kill(pid, SIGKILL);
            rt::Task<void> killing = waitUntilGone(running, std::chrono::seconds(2));
            co_await std::move(killing);
        }
    }

    auto start = [argv = description.argv] { return startDetached(argv); };
    pid_t pid = co_await rt::background(std::move(start));
    if (pid <= 0) throw LaunchError("couldn't launch " + path + ": the program did not start");

    auto deadline = loop.clock().monotonicNow() + std::chrono::seconds(20);
    for (;;) {
        std::vector<MirrorWindow> windows = list();
        std::erase_if(windows, [&](const MirrorWindow& window) { return window.pid != pid; });
        auto largest = std::ranges::max_element(windows, {}, [](const MirrorWindow& w) { return w.frame.size.width * w.frame.size.height; });
        if (largest != windows.end()) co_return *largest;
        if (loop.clock().monotonicNow() >= deadline)
            throw LaunchError(description.name + " launched (pid " + std::to_string(pid) + ") but showed no window within 20 s");
        rt::Task<void> pause = pollPause(&loop);
        co_await std::move(pause);
    }
}

}  // namespace vexo

// The `vexo` command line: parsing and the three verbs.

#include "Host/CommandLine.h"

#include "Host/Host.h"
#include "Host/SignalWatchdog.h"

#include "DataFolder/CallThroughApplication.h"
#include "DataFolder/DataFolderLock.h"
#include "Front/FrontAddress.h"
#include "Front/WebFront.h"

#include "Base/AgentKeys.h"
#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/PrivateFiles.h"
#include "Base/TemporaryFiles.h"
#include "Keychain/Keychain.h"
#include "Kit/Keychain.h"
#include "Kit/MainThread.h"
#include "Kit/Process.h"
#include "Runtime/ThreadPool.h"
#include "UI/Services/Application.h"

#include "UI/Html.h"
#include "UI/Services/Opener.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <charconv>
#include <iterator>
#include <ostream>
#include <system_error>

namespace vexo::host {

const char* const kUsage =
    "usage: vexo [--plugins DIR] [--data DIR] [--port N] [--open] [FILE...]\n"
    "       vexo [--plugins DIR] [--data DIR] [paths | plugins | call TOOL --session SESSION [--args JSON] | sign-in]\n"
    "       vexo [--data DIR] keychain set SERVICE\n";

namespace {

// What a path that is no plain file is, for the person who named it.
std::string notAFile(std::filesystem::file_type type) {
    switch (type) {
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::fifo: return "a named pipe (FIFO)";
    case std::filesystem::file_type::socket: return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character: return "a device";
    default: return "not a plain file";
    }
}

void listPlugins(Host& host, std::ostream& out) {
    for (const PluginManager::Plugin& plugin : host.plugins().plugins()) {
        out << plugin.id << ' ' << (plugin.version ? plugin.version->description() : "?") << ' '
            << plugin.library.filename().string();
        if (plugin.status != PluginManager::Status::active) {
            out << ": " << toString(plugin.status) << ": " << plugin.problem << '\n';
            continue;
        }
        out << '\n';
        for (const auto& entry : host.contributions().ofPlugin(plugin.id))
            out << "  " << toString(entry->contribution.kind()) << ' ' << entry->contribution.id() << '\n';
    }
}

// The arguments object of a call; throws UsageError for anything but a JSON object.
std::map<std::string, JSONValue> readArguments(const std::string& text) {
    JSONValue value;
    try {
        fromJSON(base::parseJson(text), value);
    } catch (const std::exception& error) {
        throw UsageError(std::string("--args is not JSON: ") + error.what());
    }
    const JSONValue::Object* object = value.asObject();
    if (!object) throw UsageError("--args must be a JSON object");
    return std::map<std::string, JSONValue>(object->begin(), object->end());
}

std::uint16_t readPort(const std::string& text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535)
        throw UsageError("--port needs a port number, not " + text);
    return static_cast<std::uint16_t>(value);
}

// Opens the workbench in the person's browser when a display is present; whether it was handed to
// the opener. The address goes through a private page of the data folder that sends the browser
// on, so the token is never on a command line that other users of this computer can read.
bool openWorkbench(const std::filesystem::path& data, const std::string& address, const base::Environment& environment,
                   std::ostream& err) {
    auto set = [&](const char* name) {
        auto found = environment.find(name);
        return found != environment.end() && !found->second.empty();
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
    const std::filesystem::path page = data / "workbench.html";
    const std::string escaped = ui::escapeHTML(address);
    try {
        std::filesystem::create_directories(data);
        base::writeFileAtomically(page,
                                  "<!DOCTYPE html>\n<meta charset=\"utf-8\"><title>VEXO</title>"
                                  "<meta http-equiv=\"refresh\" content=\"0;url=" + escaped + "\">"
                                  "<a href=\"" + escaped + "\">Open the workbench</a>\n",
                                  base::AtomicWriteOptions{.mode = 0600});
    } catch (const std::exception& error) {
        err << "vexo: cannot open the workbench in the browser: " << error.what() << '\n';
        return false;
    }
    if (ui::Opener::shared().open(page.string())) return true;
    err << "vexo: cannot open the workbench in the browser\n";
    return false;
}

// The application runs on the folder already: asked to open the workbench, this shows that one's,
// as starting an application that runs brings its window forward. Waits for the opener's answer
// and for its threads, so nothing runs on after the return.
int showRunningWorkbench(const DataFolderLock::Holder& holder, const std::filesystem::path& folder,
                         const base::Environment& environment, std::ostream& out, std::ostream& err) {
    const FrontAddress kept = readFrontAddress(folder / "front.json");
    if (!kept.port || !kept.token) {
        err << "vexo: " << holder.describe(folder) << " already, and the address of its workbench isn't known.\n";
        return runningElsewhereStatus;
    }
    const std::string address = workbenchAddress(*kept.port, *kept.token);
    out << "vexo: " << holder.describe(folder) << " already; its workbench is at " << address << std::endl;
    rt::MainLoop loop;
    std::optional<bool> opened;
    ui::Opener::Run system = ui::Opener::systemPrograms(loop);
    // The failure is told here, where the person asked; no alert could show it.
    ui::Opener::setShared(std::make_shared<ui::Opener>([&](ui::Opener::Program program, std::function<void(bool)>) {
        system(std::move(program), [&opened](bool succeeded) { opened = succeeded; });
    }));
    int status = 0;
    if (openWorkbench(folder, address, environment, err)) {
        loop.runUntil([&] { return opened.has_value(); }, std::chrono::seconds(30));
        if (opened != true) {
            err << "vexo: no application on this computer opened the workbench (xdg-open failed)\n";
            status = 1;
        }
    }
    ui::Opener::setShared(nullptr);
    rt::ThreadPool::shared().shutdown();
    return status;
}

rt::Task<void> keepOutcome(rt::Task<ToolOutcome> task, std::shared_ptr<std::optional<ToolOutcome>> outcome) {
    *outcome = co_await std::move(task);
}

int call(Host& host, rt::MainLoop& loop, const CommandLine& command, std::ostream& out, std::ostream& err) {
    auto outcome = std::make_shared<std::optional<ToolOutcome>>();
    rt::Task<ToolOutcome> run = host.runTool(command.tool, command.session, command.arguments);
    rt::spawn(loop, keepOutcome(std::move(run), outcome), {}, [&loop](std::exception_ptr) { loop.quit(); });
    loop.run();
    if (!*outcome) {
        err << "vexo: the tool did not finish\n";
        return 1;
    }
    switch ((*outcome)->status) {
    case ToolOutcome::Status::ok: out << (*outcome)->text << '\n'; return 0;
    case ToolOutcome::Status::toolError: err << (*outcome)->text << '\n'; return 1;
    case ToolOutcome::Status::unknownTool: err << "vexo: " << (*outcome)->text << '\n'; return 2;
    }
    return 1;
}

rt::Task<void> keepToken(std::shared_ptr<HostAccount> account, std::string token) {
    co_await account->saveToken(std::move(token));
}

// Keeps the token read from standard input and waits for the check that follows.
int signIn(Host& host, rt::MainLoop& loop, std::istream& in, std::ostream& out, std::ostream& err) {
    std::string token;
    std::getline(in, token);
    while (!token.empty() && (token.back() == '\r' || token.back() == ' ')) token.pop_back();
    if (token.empty()) {
        err << "vexo: no token on standard input\n";
        return 2;
    }
    std::exception_ptr failure;
    bool saved = false;
    rt::spawn(loop, keepToken(host.signIn(), std::move(token)), {}, [&](std::exception_ptr error) {
        failure = error;
        saved = true;
    });
    auto settled = [&] {
        return saved && (failure || !host.signIn()->state().as<SignInState::Checking>());
    };
    loop.runUntil(settled, std::chrono::seconds(60));
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            err << "vexo: " << error.what() << '\n';
        }
        return 1;
    }
    SignInState state = host.signIn()->state();
    if (std::optional<Account> account = state.account()) {
        out << "Signed in to Forgely as " << account->login << ".\n";
        return 0;
    }
    if (const auto* failed = state.as<SignInState::Failed>()) err << "vexo: " << failed->reason << '\n';
    else err << "vexo: the token was kept, but the sign-in could not be checked\n";
    return 1;
}

// The command that starts this run again: the program, with the folders it was given made absolute
// (the new instance need not start where this one did).
std::vector<std::string> commandAgain(const CommandLine& command, const std::filesystem::path& programFolder) {
    std::vector<std::string> words{(programFolder / "vexo").string()};
    if (command.plugins) words.insert(words.end(), {"--plugins", std::filesystem::absolute(*command.plugins).string()});
    if (command.data) words.insert(words.end(), {"--data", std::filesystem::absolute(*command.data).string()});
    if (command.port) words.insert(words.end(), {"--port", std::to_string(*command.port)});
    if (command.open) words.push_back("--open");
    return words;
}

// Runs the loop until SIGTERM or SIGINT, or until the application is asked to quit (or to
// relaunch). The signals are taken by a watchdog thread, which ends the process itself when the
// loop is stuck.
void runUntilSignalled(Host& host, rt::MainLoop& loop, std::vector<std::string> again) {
    SignalWatchdog::Handlers handlers;
    handlers.signalled = [&host, &loop](SignalWatchdog::Signal signal) {
        host.log("vexo", "host.signal", std::to_string(signal.number) + " from process " + std::to_string(signal.senderPid));
        loop.quit();
    };
    handlers.givingUp = [&host](SignalWatchdog::Signal signal, rt::Clock::Duration held) {
        host.log("vexo", "host.signal.stuck",
                 std::to_string(signal.number) + " from process " + std::to_string(signal.senderPid) +
                     ", and the main loop has not turned for " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(held).count()) +
                     " s: ending the process");
    };
    SignalWatchdog watchdog(loop, std::move(handlers));
    auto quit = [&] {
        host.log("vexo", "host.quit", "the application asked to quit");
        loop.quit();
    };
    ui::Application::shared().setUp(ui::Application::Setup{std::move(again), ui::Opener::systemPrograms(loop), quit});
    loop.run();
    ui::Application::shared().setUp(std::nullopt);
}

// Another process runs the application on the data folder: a call goes through it, anything else
// would write the folder beside it and is refused, naming it.
int besideApplication(const DataFolderLock::Holder& holder, const std::filesystem::path& folder,
                      const std::filesystem::path& programFolder, const CommandLine& command,
                      const base::Environment& environment, std::ostream& out, std::ostream& err) {
    switch (command.verb) {
    case CommandLine::Verb::call: {
        // The application's engine lets the call in as its session's agent: with the session's key.
        const EngineHome engine = EngineHome::forVariant(HostFolders::variant(programFolder), environment);
        return callThroughApplication(holder, folder, base::AgentKeys::fileIn(engine.home), command.tool,
                                      command.session, command.arguments, out, err);
    }
    case CommandLine::Verb::run:
        if (command.open && command.files.empty()) return showRunningWorkbench(holder, folder, environment, out, err);
        err << "vexo: " << holder.describe(folder) << " already.\n";
        break;
    case CommandLine::Verb::plugins:
    case CommandLine::Verb::signIn:
        err << "vexo: " << holder.describe(folder) << ", and `vexo "
            << (command.verb == CommandLine::Verb::plugins ? "plugins" : "sign-in")
            << "` can't run beside it. Quit it first.\n";
        break;
    case CommandLine::Verb::paths:
    case CommandLine::Verb::keychainSet: return 0;  // answered before the lock is sought
    }
    return runningElsewhereStatus;
}

// A folder of its own in the temporary folder, removed with everything in it when dropped.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexo-list-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "Cannot make a scratch folder");
        path_ = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine command;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size()) throw UsageError(argument + " needs a value");
            return arguments[++i];
        };
        if (argument == "--plugins") command.plugins = value();
        else if (argument == "--data") command.data = value();
        else if (argument == "--session") command.session = value();
        else if (argument == "--args") command.arguments = readArguments(value());
        else if (argument == "--port") command.port = readPort(value());
        else if (argument == "--open") command.open = true;
        else if (argument.starts_with("--")) throw UsageError("unknown option " + argument);
        else words.push_back(argument);
    }
    if (words.empty()) return command;
    if (words[0] == "paths" && words.size() == 1) {
        command.verb = CommandLine::Verb::paths;
    } else if (words[0] == "plugins" && words.size() == 1) {
        command.verb = CommandLine::Verb::plugins;
    } else if (words[0] == "sign-in" && words.size() == 1) {
        command.verb = CommandLine::Verb::signIn;
    } else if (words[0] == "keychain" && words.size() == 3 && words[1] == "set" && !words[2].empty()) {
        command.verb = CommandLine::Verb::keychainSet;
        command.service = words[2];
    } else if (words[0] == "call" && words.size() == 2) {
        command.verb = CommandLine::Verb::call;
        command.tool = words[1];
        if (command.session.empty()) throw UsageError("call needs --session");
    } else {
        // Files to open: each must be there, so a mistyped verb is not taken for a file; what is
        // there but no plain file is named for what it is.
        for (const std::string& word : words) {
            std::error_code error;
            const std::filesystem::file_status status = std::filesystem::status(word, error);
            if (!std::filesystem::exists(status))
                throw UsageError(word == words[0] ? "unknown command: " + word : "no such file: " + word);
            if (!std::filesystem::is_regular_file(status))
                throw UsageError(word + " is " + notAFile(status.type()) + ", not a file to open");
            command.files.push_back(std::filesystem::absolute(word));
        }
    }
    return command;
}

int runCommandLine(const CommandLine& command, const std::filesystem::path& programFolder,
                   const base::Environment& environment, std::ostream& out, std::ostream& err,
                   std::istream& in) {
    if (command.verb == CommandLine::Verb::paths) {
        // Only names: no lock, so it also answers beside a running application.
        try {
            HostFolders folders = HostFolders::standard(programFolder, command.plugins, command.data, environment);
            out << "data " << folders.data.string() << '\n'
                << "plugins " << folders.plugins.string() << '\n'
                << "log " << folders.log.string() << '\n';
            return 0;
        } catch (const std::exception& error) {
            err << "vexo: " << error.what() << '\n';
            return 1;
        }
    }
    if (command.verb == CommandLine::Verb::keychainSet) {
        // The Keychain locks its own files, so this also works beside a running application.
        try {
            HostFolders folders = HostFolders::standard(programFolder, command.plugins, command.data, environment);
            std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
            if (secret.empty()) {
                err << "vexo: no password on standard input\n";
                return 2;
            }
            keychain::Keychain(folders.data).save(command.service, "vexo", secret);
            out << "Kept a password for " << command.service << ".\n";
            return 0;
        } catch (const std::exception& error) {
            err << "vexo: " << error.what() << '\n';
            return 1;
        }
    }
    const bool application = command.verb == CommandLine::Verb::run;
    // One writer of a data folder at a time: this process holds its lock until its very end,
    // after the host has written all it keeps.
    std::optional<DataFolderLock> lock;
    std::optional<HostFolders> folders;
    try {
        folders = HostFolders::standard(programFolder, command.plugins, command.data, environment);
        auto taken = DataFolderLock::take(
            folders->data, application ? DataFolderLock::Role::application : DataFolderLock::Role::oneShot,
            [&](const DataFolderLock::Holder& holder) {
                err << "vexo: waiting for vexo (pid " << holder.pid << ") to finish with the data folder "
                    << folders->data.string() << '\n';
            });
        if (const auto* holder = std::get_if<DataFolderLock::Holder>(&taken))
            return besideApplication(*holder, folders->data, programFolder, command, environment, out, err);
        lock.emplace(std::move(std::get<DataFolderLock>(taken)));
    } catch (const std::exception& error) {
        err << "vexo: " << error.what() << '\n';
        return 1;
    }
    // Plug-ins read the Keychain items of this data folder, as the host's own account does.
    Keychain::useDataFolder(folders->data);
    if (application) {
        // Blocked before any thread starts, so every thread of the process leaves them to the watchdog.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    // Files a writer killed here before left half written; the lock says none is writing now.
    const std::vector<std::filesystem::path> leftovers = base::removeStaleTemporaries(
        folders->data, loop.clock().wallNow(),
        {.descend = [](const std::filesystem::path& folder) { return folder.filename() != "WebData"; }});
    // What an older run (or an older version) left open to others is closed before anything is read.
    for (const std::filesystem::path& own : folders->own()) base::closeToOthers(own);
    HostOptions options;
    options.environment = environment;
    options.oneShot = !application;
    if (application) {
        // Only the running application links to the engine and runs agents.
        std::error_code error;
        if (std::filesystem::exists(programFolder / "mustr-core", error)) options.coreProgram = programFolder / "mustr-core";
        options.engine = EngineHome::forVariant(HostFolders::variant(programFolder), environment);
        options.desktopNotifications = true;
        options.systemOpener = true;
        options.systemSounds = true;
        options.engineLinked = [&lock](std::optional<std::uint16_t> port) { lock->setPort(port); };
        options.webFront = command.port.value_or(0);
    }
    // Listing the plug-ins activates them all: they do so in a scratch data folder, so the
    // listing writes nothing of theirs (workspace, storage, the welcome's progress) into the
    // person's. The lock still keeps the listing from running beside the application, and the
    // person's folder has been tidied as at every start.
    std::optional<ScratchFolder> scratch;
    if (command.verb == CommandLine::Verb::plugins) {
        try {
            scratch.emplace();
        } catch (const std::exception& error) {
            err << "vexo: " << error.what() << '\n';
            return 1;
        }
        folders->data = scratch->path();
    }
    std::shared_ptr<Host> host;
    int status = 0;
    try {
        host = Host::make(*folders, loop, std::move(options));
        for (const std::filesystem::path& file : leftovers)
            host->log("vexo", "host.temporary.removed", file.string());
        // Signing in is the host's own: no plug-in is needed, and none runs its first-run work.
        if (command.verb != CommandLine::Verb::signIn) host->loadPlugins();
        loop.runUntilIdle();
        if (host->front()) {
            out << "vexo: the workbench is at " << host->front()->address() << std::endl;
            if (command.open) openWorkbench(folders->data, host->front()->address(), environment, err);
        }
        switch (command.verb) {
        case CommandLine::Verb::plugins: listPlugins(*host, out); break;
        case CommandLine::Verb::call: status = call(*host, loop, command, out, err); break;
        case CommandLine::Verb::signIn: status = signIn(*host, loop, in, out, err); break;
        case CommandLine::Verb::run:
            for (const std::filesystem::path& file : host->openDocuments(command.files))
                err << "vexo: no plug-in opens " << file.string() << '\n';
            runUntilSignalled(*host, loop, commandAgain(command, programFolder));
            break;
        case CommandLine::Verb::paths:
        case CommandLine::Verb::keychainSet: break;  // answered before the host is made
        }
    } catch (const std::exception& error) {
        err << "vexo: " << error.what() << '\n';
        status = 1;
    }
    // Every road out of the program passes here: the plug-ins are unloaded (their scans stop), the
    // kit's program runs are stopped and their threads joined, then the shared pool's work not yet
    // started is cancelled and its threads are joined, so that nothing runs on them while static
    // destructors do.
    if (host) host->shutdown();
    shutdownProcessThreads();
    rt::ThreadPool::shared().shutdown();
    loop.runUntilIdle();
    if (command.open) {
        std::error_code ignored;
        std::filesystem::remove(folders->data / "workbench.html", ignored);  // its token is no longer good
    }
    return status;
}

}  // namespace vexo::host

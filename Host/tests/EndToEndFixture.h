#pragma once

// Real processes in a temporary home for the host's end-to-end tests: the terminal core server,
// the engine and the `vexo` host, started with the plug-ins linked into the folder "plugins", and
// agents' MCP calls posted over HTTP to the engine.

#include "HostFixture.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/Process.h"
#include "Host/EngineHome.h"
#include "Host/TerminalCore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vexo::host::testing {

// One HTTP POST to 127.0.0.1; the answer's body ("" when nothing came).
inline std::string post(std::uint16_t port, const std::string& path, const std::string& body) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "";
    }
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Type: application/json\r\n" +
                          "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // Read the head, then as many bytes as it announces.
    std::string answer;
    char chunk[4096];
    std::optional<std::size_t> length;
    std::size_t split = std::string::npos;
    for (ssize_t n; (!length || answer.size() < split + 4 + *length) && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
        answer.append(chunk, static_cast<std::size_t>(n));
        if (length || (split = answer.find("\r\n\r\n")) == std::string::npos) continue;
        std::size_t field = answer.find("Content-Length: ");
        length = field < split ? std::stoul(answer.substr(field + 16)) : 0;
    }
    ::close(fd);
    return split == std::string::npos ? "" : answer.substr(split + 4);
}

inline std::string call(const std::string& tool, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" +
           arguments + "}}";
}

// The text of a tool result.
inline std::string resultText(const std::string& answer) {
    try {
        base::Json json = base::parseJson(answer);
        const base::Json* result = json.find("result");
        const base::Json& block = (*result->find("content")->asArray())[0];
        return *block.find("text")->asString();
    } catch (const std::exception&) {
        return "";
    }
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() {
        for (const char* folder : {"home", "run", "data", "state", "claude", "plugins"})
            std::filesystem::create_directories(temporary.path() / folder);
        ::chmod((temporary.path() / "run").c_str(), 0700);
        environment = base::inheritedEnvironment();
        environment["VEXO_HOME"] = (temporary.path() / "home").string();
        environment["XDG_RUNTIME_DIR"] = (temporary.path() / "run").string();
        environment["XDG_DATA_HOME"] = (temporary.path() / "data").string();
        environment["XDG_STATE_HOME"] = (temporary.path() / "state").string();
        environment["CLAUDE_CONFIG_DIR"] = (temporary.path() / "claude").string();
        environment.erase("VEXO_INSTANCE");
        core = EngineHome{temporary.path() / "home", "dev"}.coreSession();
    }

    ~EndToEnd() override {
        for (auto* child : {&host, &engine})
            if (*child) {
                (*child)->signal(SIGTERM);
                if (!(*child)->waitFor(std::chrono::seconds(10))) (*child)->terminate();
            }
        coreVerb({"server", "stop"});
    }

    base::RunResult coreVerb(std::vector<std::string> arguments) {
        base::RunRequest request;
        request.command = {(outputFolder() / "mustr-core").string(), std::move(arguments), std::nullopt,
                           coreEnvironment(environment, core)};
        request.timeout = std::chrono::seconds(10);
        return base::runProcess(request);
    }

    std::optional<base::ChildProcess> start(const std::string& program, std::vector<std::string> arguments) {
        return base::spawnProcess({(outputFolder() / program).string(), std::move(arguments), std::nullopt, environment});
    }

    // Waits (real processes: at most 20 s) for the condition.
    template <class F>
    bool eventually(F done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Starts the core server, the engine and the host with the plug-ins linked into "plugins"; the
    // engine's port once the host's tool `tool` is announced through it (0 when that never happened).
    std::uint16_t startSystem(const std::string& tool) {
        std::uint16_t port = startEngine();
        return port != 0 && startHost(port, tool) ? port : 0;
    }

    // Starts the core server and the engine; the engine's port once it answers (0 when it never did).
    std::uint16_t startEngine() {
        if (coreVerb({"server", "start"}).status != 0) return 0;
        engine = start("VEXOEngine", {});
        const std::filesystem::path portFile = temporary.path() / "home" / "engine.port";
        std::uint16_t port = 0;
        bool listening = eventually([&] {
            try {
                port = static_cast<std::uint16_t>(std::stoi(base::readTextFile(portFile)));
            } catch (const std::exception&) {
                return false;
            }
            return port != 0 && post(port, "/mcp/s1", R"({"jsonrpc":"2.0","id":1,"method":"ping"})").find("result") !=
                                    std::string::npos;
        });
        return listening ? port : 0;
    }

    // Starts the host; whether it came to greet the engine and its tool `tool` to be announced
    // through it (the engine keeps the tools of a host that went, so the greeting is waited for).
    bool startHost(std::uint16_t port, const std::string& tool) {
        const std::size_t greetings = count(log(), "\"engine.link.hello\"");
        host = start("vexo", {"--plugins", (temporary.path() / "plugins").string()});
        return eventually([&] {
            return count(log(), "\"engine.link.hello\"") > greetings &&
                   post(port, "/mcp/s1", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})").find("\"" + tool + "\"") !=
                       std::string::npos;
        });
    }

    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
        return found;
    }

    // Runs a one-shot `vexo` command with the plug-ins of "plugins" on the same data folder.
    base::RunResult vexoOnce(std::vector<std::string> arguments) {
        std::vector<std::string> all{"--plugins", (temporary.path() / "plugins").string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        base::RunRequest request;
        request.command = {(outputFolder() / "vexo").string(), std::move(all), std::nullopt, environment};
        request.timeout = std::chrono::seconds(30);
        return base::runProcess(request);
    }

    // Stops the host as Ctrl-C would; whether it exited with status 0.
    bool stopHost() {
        if (!host) return false;
        host->signal(SIGINT);
        std::optional<base::ExitStatus> status = host->waitFor(std::chrono::seconds(20));
        host.reset();
        return status && status->code == 0;
    }

    void link(const std::string& library) {
        std::filesystem::create_symlink(testing::pluginLibrary(library), temporary.path() / "plugins" / library);
    }

    // What the host logged, to tell why it did not answer.
    std::string log() const {
        try {
            return base::readTextFile(temporary.path() / "state" / "VEXO" / "dev-host.jsonl");
        } catch (const std::exception&) {
            return "(no host log)";
        }
    }

    ScratchFolder temporary;
    base::Environment environment;
    std::string core;
    std::optional<base::ChildProcess> engine;
    std::optional<base::ChildProcess> host;
};

}  // namespace vexo::host::testing

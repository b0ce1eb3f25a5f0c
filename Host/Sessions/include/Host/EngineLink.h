#pragma once

// The application's connection to the engine: a unix socket to engine.sock carrying one JSON
// object per line. On connecting the host says hello (protocol 2, its pid, its MCP "initialize"
// result and its tool list); the engine's hello tells its pid, program identity, terminal core
// session and MCP port, and the host then says ready. Each relayed call ("mcp") is answered on
// the main loop and, unless it was queued while the host was away, replied to with "mcp-reply"
// carrying the same id; a failure on the way is answered to that call as a JSON-RPC error and
// logged once, and leaves the link and the other calls alone. A change of the registered tools is
// announced with "tools". When the connection ends or cannot be made, the link tries again after a
// pause on the loop's clock: half a second, doubling up to ten seconds, back to half a second after
// the engine's hello.
//
// Made through make(); main thread.

#include "Host/MCPAnswers.h"

#include "Base/Json.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Task.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo::host {

class EngineLink : public std::enable_shared_from_this<EngineLink> {
    struct Key {};

public:
    // What the engine's hello said.
    struct Engine {
        std::int64_t pid = 0;
        std::optional<std::string> binary;
        std::string core;
        std::uint16_t mcpPort = 0;
    };

    struct Services {
        std::function<base::Json()> tools;          // the tool descriptions, an array
        std::function<base::Json()> initialize;     // the "initialize" result
        using Answer = std::function<rt::Task<MCPAnswer>(std::string body, SessionID session)>;
        Answer answer;
        std::function<void(const Engine&)> connected;  // after the engine's hello
        std::function<void()> disconnected;
        std::function<void(const std::string& event, const std::string& message)> log;
    };

    static constexpr std::chrono::milliseconds kFirstPause{500};
    static constexpr std::chrono::milliseconds kLongestPause{10000};

    static std::shared_ptr<EngineLink> make(rt::MainLoop& loop, std::filesystem::path socket, Services services);
    EngineLink(Key, rt::MainLoop& loop, std::filesystem::path socket, Services services);
    ~EngineLink();

    void start();
    void stop();

    // The engine, while a connection that it answered is open.
    const std::optional<Engine>& engine() const { return engine_; }
    // Announces the current tools (once per turn of the loop, however often asked).
    void toolsChanged();

private:
    void connect();
    void drop(const std::string& why);
    void retry();
    void io(rt::FdReady ready);
    // Handles the complete lines read, while the connection of `generation` lasts.
    void lines(std::uint64_t generation);
    void line(const std::string& text);
    void send(const base::Json& message);
    void flush();
    void relay(std::int64_t id, std::string session, std::string body, bool queued);

    rt::MainLoop& loop_;
    std::filesystem::path socket_;
    Services services_;
    int fd_ = -1;
    std::uint64_t generation_ = 0;  // of the current connection; replies of an older one are dropped
    rt::Off watch_;
    rt::Off retry_;
    std::string in_;
    std::string out_;
    std::optional<Engine> engine_;
    std::chrono::milliseconds pause_ = kFirstPause;
    bool running_ = false;
    bool toolsPending_ = false;
};

}  // namespace vexo::host

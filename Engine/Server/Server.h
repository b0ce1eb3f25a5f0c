#pragma once

// `Server`: the engine's one server object. It owns every descriptor of the engine (the unix
// socket engine.sock for the application, the HTTP port on 127.0.0.1 for agents, the signal pipe,
// the watch on the terminal core process, the home lock and every connection) and runs the
// single-threaded poll loop that serves them. Everything here runs on the loop thread; the load
// timer, the reaper and the log writer run beside it on threads of their own.

#include "Server/Conn.h"
#include "Terminals/CoreSupervisor.h"
#include "Load/LoadTimer.h"

#include "Wire/EngineHome.h"
#include "Wire/HTTPRequest.h"
#include "Wire/JSON.h"
#include "Wire/RPC.h"

#include "Runtime/Clock.h"

#include "Base/AgentKeys.h"

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vexo::engine {

class Server {
public:
    struct Options {
        wire::EngineHome home;
        std::shared_ptr<rt::Clock> clock = rt::Clock::real();
        std::shared_ptr<CoreSupervisor> core;  // absent: no core supervision
        std::shared_ptr<Load> load;            // absent: Load::shared()
        std::optional<std::string> binary;  // identity of the engine's program file
        // How often one throttled event (per name and status) reaches the log.
        std::chrono::milliseconds logThrottle{10000};
    };

    // One call kept while no application is connected.
    struct Queued {
        std::string session;
        std::string tool;
        std::optional<wire::JSON> arguments;
        std::string body;  // the whole request text, forwarded unchanged later
    };

    // A relayed call waiting for the application's reply. The answers to "initialize" and
    // "tools/list" gain the machine_load instructions and tool on their way back; so does any
    // answer whose id the application may not have written as it was sent.
    struct Pending {
        enum class Amend { none, initialize, toolList };
        std::shared_ptr<Conn> conn;
        wire::JSON rpcID;
        Amend amend = Amend::none;
    };

    static constexpr std::size_t maxHTTPConnections = 64;
    static constexpr std::size_t maxQueued = 32;
    static constexpr std::size_t maxQueuedBytes = 65536;
    static constexpr std::size_t maxControlLine = 16 * 1024 * 1024;
    static constexpr std::chrono::seconds httpDeadline{10};
    // How long the listeners rest when the process has no descriptor left to accept with.
    static constexpr std::chrono::seconds acceptRest{1};
    static constexpr wire::HTTPRequest::Limits httpLimits{65536, 4194304};

    // Sets the server up: nothing when another engine already answers on the home's socket or
    // holds its lock. Throws EngineStartError when the home cannot hold an engine: its lock cannot
    // be made, a listener cannot be set up (logged), or the port cannot be written to the port file
    // (which then goes, so that it never names a port this engine does not hold). Temporary files
    // a killed engine left in the home are removed.
    static std::unique_ptr<Server> init(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Ignores SIGPIPE and SIGHUP and runs the loop until a termination signal ends the process.
    [[noreturn]] void run();
    // One pass of the loop: poll at most `timeout`, serve what is ready, expire, drop the dead.
    void runOnce(std::chrono::milliseconds timeout);

    std::uint16_t httpPort() const { return httpPort_; }
    // HTTP connections not closed yet, those still reading away a refused client's data among them.
    std::size_t liveHTTPConnections() const;

    // Queues one HTTP response and closes the connection once it is written.
    void respond(Conn& conn, std::string_view status, std::optional<std::string_view> body = std::nullopt);
    // Turns a request away: the status with a JSON-RPC error body (no id) that says why.
    void refuse(Conn& conn, std::string_view status, std::int64_t code, std::string reason);

private:
    explicit Server(Options options);

    bool setUp();
    void bindControlSocket();
    void bindHTTP();

    void accept(int listener, Conn::Kind kind);
    void makeRoom(const std::shared_ptr<Conn>& newcomer, std::size_t live);
    void pump(const std::shared_ptr<Conn>& conn, short events);
    void read(const std::shared_ptr<Conn>& conn);
    void write(Conn& conn);
    void flush();
    void expire();
    void drop(const std::shared_ptr<Conn>& conn);
    void handle(const std::shared_ptr<Conn>& conn);
    void watchCore(std::optional<pid_t> pid);
    void coreExited();
    // Writes the event at most once per throttle period for each name and status; the next line
    // written for them counts what was left out (`suppressed`).
    void logSparingly(std::string_view name, std::string_view status, wire::JSON::Object fields);
    [[noreturn]] void exitOnSignal();

    // Application control protocol.
    void handleControl(const std::shared_ptr<Conn>& conn);
    void control(const std::shared_ptr<Conn>& conn, wire::Control message);
    void flushQueue();

    // Agent requests.
    void handleHTTP(const std::shared_ptr<Conn>& conn);
    void mcp(const std::shared_ptr<Conn>& conn, wire::HTTPRequest request);
    // The door (ServerDoor.cpp). Why a request does not come from an agent on this machine, through
    // this engine's address and from no web page; nothing when it does.
    std::optional<std::string> foreignRequest(const wire::HTTPRequest& request) const;
    // Whether the request carries the session's key; when it does not, it is refused here.
    bool admitted(Conn& conn, const wire::HTTPRequest& request, const std::string& session);
    // Turns away a request that carries no key: its agent was started before agents were given one.
    void refuseUnkeyed(Conn& conn);
    void post(const std::shared_ptr<Conn>& conn, const std::string& session, wire::HTTPRequest request);
    void answerOffline(Conn& conn, const std::string& session, const std::string& text,
                       const wire::RPCRequest& request);
    void callOffline(Conn& conn, const std::string& session, const std::string& text,
                     const wire::RPCRequest& request);
    void answer(Conn& conn, const wire::JSON& rpc);
    void answerReply(Pending call, std::optional<std::string> status, std::optional<std::string> body);

    // The machine-load side.
    void answerMachineLoad(Conn& conn, const std::string& session, const wire::JSON& id);
    void answerHook(Conn& conn);
    // The current sample as JSON, for the application to hand on to its plug-ins: the engine
    // sends samples to no one, it answers this request.
    void answerLoad(Conn& conn);
    wire::JSON offlineToolList() const;
    wire::JSON defaultInitializeResult() const;
    // The machine_load tool added to a tool list that lacks it, its instructions to an initialize
    // result that lacks them.
    static void listMachineLoad(wire::JSON::Array& tools);
    static void instructMachineLoad(wire::JSON::Object& result);

    Options options_;
    base::AgentKeys keys_;
    int lock_ = -1;
    int listener_ = -1;
    int http_ = -1;
    std::uint16_t httpPort_ = 0;
    bool reusedPort_ = false;
    int signals_ = -1;
    int signalWrite_ = -1;
    int coreExits_ = -1;  // pidfd of the watched core process
    std::optional<pid_t> watchedCore_;
    std::unordered_map<int, std::shared_ptr<Conn>> conns_;
    std::shared_ptr<Conn> app_;
    std::optional<wire::JSON> initializeResult_;
    wire::JSON::Array toolList_;
    std::map<std::int64_t, Pending> pending_;
    std::deque<Queued> queued_;
    std::int64_t nextID_ = 1;
    struct Throttle {
        rt::Clock::MonotonicTime last;
        std::int64_t suppressed = 0;
    };
    std::map<std::string, Throttle, std::less<>> lastLogged_;
    std::optional<rt::Clock::MonotonicTime> acceptsRestUntil_;  // descriptors ran out
    std::array<char, 65536> readBuffer_{};
};

}  // namespace vexo::engine

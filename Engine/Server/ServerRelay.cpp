// Agents' requests on the server's side: intake and parsing, routing (past the door), the relay to the application, and the answers, queue and refusals while no application is there.

#include "Server/Server.h"

#include "Log.h"

#include "Wire/Control.h"
#include "Wire/RPC.h"

#include "Base/Utf8Repair.h"

#include <vector>

namespace vexo::engine {

using wire::Control;
using wire::HTTPRequest;
using wire::JSON;
namespace RPC = wire::RPC;
using wire::RPCRequest;

namespace {

// Splits a path at '/' and drops empty pieces, so "/mcp/abc/" and "mcp//abc" both give "mcp" and
// "abc". The pieces are views into `path`: they are good only as long as the string behind it is
// alive and unchanged.
std::vector<std::string_view> pathPieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // `start` may equal the size (a path ending in '/'); that round finds no piece and moves
    // `start` past the size, which ends the loop. For "load/hook" the rounds begin at 0 and 5, and
    // 10 ends it.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) pieces.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

constexpr std::string_view queuedText =
    "Couldn't reach the app (it isn't running). This will show in the session's stage once it runs again.";
constexpr std::string_view tooLargeText =
    "Couldn't reach the app (it isn't running), and this call is too large to keep until it runs again. Try again "
    "once it's running.";

}  // namespace

// Takes one request per connection. Until it is complete, each call parses what has arrived and
// returns; once `taken` is set, later bytes are thrown away.
void Server::handleHTTP(const std::shared_ptr<Conn>& conn) {
    if (conn->taken || conn->phase != Conn::Phase::open) {
        conn->inbuf.clear();
        return;
    }
    // The last parse said how many bytes it needs before it can get further, so a request arriving
    // in small parts isn't parsed again for each of them.
    if (conn->inbuf.size() < conn->needed) return;
    HTTPRequest::Parse parsed = HTTPRequest::parse(conn->inbuf, conn->scanned, httpLimits);
    if (auto* incomplete = std::get_if<HTTPRequest::Incomplete>(&parsed.result)) {
        conn->scanned = incomplete->scanned;
        conn->needed = incomplete->needed;
        return;
    }
    // Set for invalid requests as well as good ones, and before either is answered, so that more
    // input can't begin a second request while the first is being answered or relayed.
    conn->taken = true;
    conn->inbuf.clear();
    if (auto* invalid = std::get_if<HTTPRequest::Invalid>(&parsed.result)) {
        logSparingly("mcp.invalid", invalid->status, {{"status", invalid->status}});
        refuse(*conn, invalid->status, -32600, std::move(invalid->reason));
        return;
    }
    conn->deadline.reset();  // a relayed call may take as long as the application needs
    mcp(conn, std::get<HTTPRequest>(std::move(parsed.result)));
}

// Routes a request by the pieces of its path. The foreign check comes before the path is looked
// at, so a foreign request gets 403 even for a path that doesn't exist.
void Server::mcp(const std::shared_ptr<Conn>& conn, HTTPRequest request) {
    if (auto reason = foreignRequest(request)) {
        logSparingly("mcp.invalid", "403 Forbidden", {{"status", "403 Forbidden"}});
        refuse(*conn, "403 Forbidden", -32600, std::move(*reason));
        return;
    }
    const std::vector<std::string_view> pieces = pathPieces(request.path);
    if (pieces.size() == 3 && pieces[0] == "load" && pieces[1] == "hook") {
        // `admitted` has already sent the refusal when it returns false, so the caller just
        // returns. The key is checked before the method: a POST here with a wrong key gets 403,
        // not 405.
        if (!admitted(*conn, request, std::string(pieces[2]))) return;
        if (request.method == "GET") {
            answerHook(*conn);
        } else {
            refuse(*conn, "405 Method Not Allowed", -32600, "load/hook/<session> answers GET only");
        }
    } else if (pieces.size() == 2 && pieces[0] == "load" && pieces[1] == "hook") {
        // The hook of an agent started before hooks named their session.
        refuseUnkeyed(*conn);
    } else if (pieces.size() == 1 && pieces[0] == "load") {
        if (request.method == "GET") {
            answerLoad(*conn);
        } else {
            refuse(*conn, "405 Method Not Allowed", -32600, "load answers GET only");
        }
    } else if (pieces.size() == 2 && pieces[0] == "mcp") {
        // A copy, because the piece is a view into `request.path` and the request is moved into
        // `post` below.
        const std::string session(pieces[1]);
        if (!admitted(*conn, request, session)) return;
        if (request.method == "POST") {
            post(conn, session, std::move(request));
        } else if (request.method == "DELETE") {
            // Acknowledged only: nothing kept for the session, such as its queued calls, is
            // dropped here.
            respond(*conn, "200 OK");
        } else {
            refuse(*conn, "405 Method Not Allowed", -32600, "mcp/<session> answers POST and DELETE only");
        }
    } else {
        refuse(*conn, "404 Not Found", -32600, "no such path: agents POST to mcp/<session>");
    }
}

// Decides who answers a POST: the engine itself, the application through a relay, or the offline
// answers. The order of the checks matters, since everything after the notification check reads
// `*rpc.id`.
void Server::post(const std::shared_ptr<Conn>& conn, const std::string& session, HTTPRequest request) {
    // The repaired copy is what gets relayed or queued; decoding below works on the body as it was
    // received.
    std::string text = base::repairUtf8(request.body);
    RPCRequest rpc;
    try {
        rpc = RPCRequest::decode(request.body);
    } catch (const wire::RPCDecodeError& error) {
        refuse(*conn, "400 Bad Request", error.code, error.what());
        return;
    }
    if (!rpc.id) {
        respond(*conn, "202 Accepted");  // notifications are never relayed
        return;
    }
    const JSON* name = rpc.params ? (*rpc.params)["name"] : nullptr;
    // Comes before the `app_` check, so machine_load is answered by the engine whether or not the
    // application is connected, and never reaches `callOffline`.
    if (rpc.method == "tools/call" && name && name->asString() &&
        *name->asString() == wire::MachineLoad::toolName) {
        answerMachineLoad(*conn, session, *rpc.id);
        return;
    }
    if (app_) {
        // Agents choose their ids independently, so two may both send id 1. The relay uses a
        // number of the engine's own, and the agent's id waits in `Pending` for `answerReply`.
        const std::int64_t id = nextID_++;
        const Pending::Amend amend = rpc.method == "initialize" ? Pending::Amend::initialize
                                     : rpc.method == "tools/list" ? Pending::Amend::toolList
                                                                  : Pending::Amend::none;
        // Recorded before the send, so that the answer has an entry to meet. This moves the id out
        // of `rpc`, so the branch must return before `answerOffline` could read it.
        pending_.emplace(id, Pending{conn, std::move(*rpc.id), amend});
        app_->send(Control{.op = Control::Op::mcp, .id = id, .session = session, .body = std::move(text), .queued = false});
        return;
    }
    answerOffline(*conn, session, text, rpc);
}

// Answers for the application while it is away. `rpc.id` must be set; `post` has returned already
// for requests without one.
void Server::answerOffline(Conn& conn, const std::string& session, const std::string& text, const RPCRequest& rpc) {
    const JSON& id = *rpc.id;
    if (rpc.method == "initialize") {
        // Works on a copy, so the version and instructions added below don't alter the stored
        // result. A stored value that isn't an object is passed over for the default, which keeps
        // the `asObject()` dereferences below valid.
        JSON result = initializeResult_ && initializeResult_->asObject() ? *initializeResult_ : defaultInitializeResult();
        const JSON* requested = rpc.params ? (*rpc.params)["protocolVersion"] : nullptr;
        const bool given = requested && requested->asString();
        // A version the agent asked for is echoed as given; the fixed one serves only when the
        // request has none or it isn't a string.
        result.asObject()->insert_or_assign("protocolVersion", given ? *requested : JSON("2025-06-18"));
        instructMachineLoad(*result.asObject());
        answer(conn, RPC::result(id, std::move(result)));
    } else if (rpc.method == "ping") {
        answer(conn, RPC::result(id, JSON(JSON::Object{})));
    } else if (rpc.method == "tools/list") {
        answer(conn, RPC::result(id, JSON(JSON::Object{{"tools", offlineToolList()}})));
    } else if (rpc.method == "tools/call") {
        callOffline(conn, session, text, rpc);
    } else if (rpc.method) {
        answer(conn, RPC::error(id, -32601, "method not found: " + *rpc.method));
    } else {
        answer(conn, RPC::error(id, -32601, "method not found: the request names no method"));
    }
}

// Only show_url and open_app are kept for later. Any other tool is answered at once with an error
// saying it didn't run, so the agent knows to try again.
void Server::callOffline(Conn& conn, const std::string& session, const std::string& text, const RPCRequest& rpc) {
    const JSON* nameValue = rpc.params ? (*rpc.params)["name"] : nullptr;
    const std::string tool = nameValue && nameValue->asString() ? *nameValue->asString() : std::string();
    const JSON& id = *rpc.id;
    if (tool != "show_url" && tool != "open_app") {
        logSparingly("mcp.offline", {}, {{"session", session}, {"tool", tool}});
        answer(conn, RPC::text(id, "Couldn't reach the app (it isn't running), so " + tool +
                                       " didn't run. Try again once it's running.",
                               true));
        return;
    }
    // Measures the whole message, not just the arguments, because the whole message is what the
    // queue stores.
    if (text.size() > maxQueuedBytes) {
        logSparingly("mcp.queue.refused", {}, {{"session", session}, {"tool", tool}, {"bytes", text.size()}});
        answer(conn, RPC::text(id, std::string(tooLargeText), true));
        return;
    }
    std::optional<JSON> arguments;
    if (const JSON* given = rpc.params ? (*rpc.params)["arguments"] : nullptr) arguments = *given;
    // A repeated call replaces its earlier copy and moves to the back: with A, B queued, another A
    // leaves B, A. Doing this before the limit check means a repeat in a full queue frees its own
    // place instead of pushing out another session's call.
    std::erase_if(queued_, [&](const Queued& call) {
        return call.session == session && call.tool == tool && call.arguments == arguments;
    });
    // At the limit the oldest call gives way to the new one. It is logged first, since its session
    // and tool are read from the entry about to be removed.
    if (queued_.size() >= maxQueued) {
        logSparingly("mcp.queue.dropped", {},
                     {{"session", queued_.front().session}, {"tool", queued_.front().tool}});
        queued_.pop_front();
    }
    queued_.push_back(Queued{session, tool, std::move(arguments), text});
    logSparingly("mcp.queue", {}, {{"session", session}, {"tool", tool}});
    answer(conn, RPC::text(id, std::string(queuedText), false));
}

// The application's answer goes back as it came, except where the engine has something to add:
// machine_load in a tool list, its instructions in an initialize result, and an id that only the
// engine is sure to write as it was sent (a number that is not a plain integer, such as -0).
void Server::answerReply(Pending call, std::optional<std::string> status, std::optional<std::string> body) {
    const std::string_view statusLine = status ? std::string_view(*status) : std::string_view("200 OK");
    // A string id or a plain integer counts as exact. With an id such as 1.5 even an unamended
    // reply is decoded and written again with the id kept in `Pending`.
    const bool exactID = call.rpcID.kind() != JSON::Kind::number || call.rpcID.isInteger();
    if (body && (call.amend != Pending::Amend::none || !exactID)) {
        try {
            JSON reply = JSON::decode(*body);
            if (JSON::Object* fields = reply.asObject()) {
                fields->insert_or_assign("id", call.rpcID);
                auto result = fields->find("result");
                // An error reply has no result object: it gets its id set and nothing else is
                // added.
                JSON::Object* resultFields = result == fields->end() ? nullptr : result->second.asObject();
                if (resultFields && call.amend == Pending::Amend::initialize) instructMachineLoad(*resultFields);
                if (resultFields && call.amend == Pending::Amend::toolList) {
                    auto tools = resultFields->find("tools");
                    JSON::Array* list = tools == resultFields->end() ? nullptr : tools->second.asArray();
                    if (list) listMachineLoad(*list);
                }
                *body = reply.data();
            }
        } catch (const std::exception&) {
            // Not JSON: passed on as the application sent it.
        }
    }
    if (body) {
        respond(*call.conn, statusLine, *body);
    } else {
        respond(*call.conn, statusLine);
    }
}

}  // namespace vexo::engine

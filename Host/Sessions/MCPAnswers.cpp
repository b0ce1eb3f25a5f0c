// MCP requests relayed from agents, answered with the registered tools.

#include "Host/MCPAnswers.h"

#include "Base/Graphemes.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Kit/JSONValue.h"
#include "Kit/VEXOPlugin.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vexo::host {

namespace {

// Used only when initialize gives no protocolVersion as text; a version the client names is sent
// back as it came.
constexpr std::string_view kDefaultProtocol = "2025-06-18";

// A value the writer refuses becomes the text "null", so the callers have a body in every case.
std::string written(const base::Json& json) { return base::writeJson(json).value_or("null"); }

// The id goes back with the type it came in: the string "7" stays a string, and the number 7 a
// number. The client matches answers to its requests by it.
base::Json rpcResult(const base::Json& id, base::Json result) {
    return base::Json::object({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

base::Json rpcError(const base::Json& id, std::int64_t code, std::string message) {
    return base::Json::object(
        {{"jsonrpc", "2.0"}, {"id", id}, {"error", base::Json::object({{"code", code}, {"message", std::move(message)}})}});
}

// A tool's own failure travels as a normal result with isError set, which MCP clients can show to
// the model. rpcError is for requests that could not be handled as such.
base::Json toolText(const base::Json& id, std::string text, bool isError) {
    return rpcResult(id, base::Json::object({{"content", base::Json::array({base::Json::object(
                                                             {{"type", "text"}, {"text", std::move(text)}})})},
                                             {"isError", isError}}));
}

// Wraps an answer that is already known in a task. This lets answerRequest and answerMCP stay
// plain functions that return either this or the waiting callTool.
rt::Task<MCPAnswer> ready(MCPAnswer answer) { co_return answer; }

// The log's account of a failure: what failed and why, cut short, so that no argument an agent
// sent is written out in full.
std::string failureNote(const std::string& what, const std::string& why) {
    // The limit counts graphemes, not bytes, so a character of several bytes is not split. A
    // reason of 250 plain letters is logged as its first 200 and "…"; one of 200 stays whole, as
    // the sizes are then equal.
    constexpr std::size_t kLongest = 200;
    std::string cut(base::graphemePrefix(why, kLongest));
    if (cut.size() < why.size()) cut += "…";
    return what + ": " + cut;
}

// The JSON-RPC error of a request VEXO failed to answer; it never carries the failure's own text,
// which may hold what the agent sent.
MCPAnswer internalError(const base::Json& id, const std::string& what, const std::string& why) {
    // The HTTP status stays 200 because the JSON-RPC error is in the body; -32603 is the
    // standard's code for an internal error. The reason goes only into the note for the log.
    return MCPAnswer{"200 OK", written(rpcError(id, -32603, "VEXO failed to answer " + what + ".")),
                     failureNote(what, why)};
}

// Whether the request's id is one JSON-RPC allows: a string or a whole number.
bool validId(const base::Json& id) {
    // 1.5, true, null, lists and objects are refused.
    return id.asString() || (id.kind() == base::JsonKind::integer);
}

// Whether the value holds, anywhere inside it, a number no double holds (1e400).
bool holdsUnreadableNumber(const base::Json& value) {
    // Walks lists and objects to any depth and stops at the first hit. For {"a":[1,1e400]} it goes
    // from the object to the list, passes the integer 1 through the default case, and finds that
    // 1e400 was read as a value that is not finite.
    switch (value.kind()) {
    case base::JsonKind::floating: return !std::isfinite(*value.asDouble());
    case base::JsonKind::array:
        return std::ranges::any_of(*value.asArray(),
                                   [](const base::Json& element) { return holdsUnreadableNumber(element); });
    case base::JsonKind::object:
        return std::ranges::any_of(*value.asObject(),
                                   [](const base::JsonMember& member) { return holdsUnreadableNumber(member.value); });
    default: return false;
    }
}

// The arguments are values, not references, because this coroutine may still be waiting after
// answerRequest and answerMCP have returned and their locals are gone.
rt::Task<MCPAnswer> callTool(base::Json id, std::string name, SessionID session,
                             std::map<std::string, JSONValue> arguments, ToolCaller call) {
    // Declared outside the try so that the text outlives the exception object it is copied from,
    // and both handlers end in the one internalError below.
    std::string failure;
    try {
        ToolOutcome outcome = co_await call(name, std::move(session), std::move(arguments));
        co_return MCPAnswer{"200 OK",
                            written(toolText(id, std::move(outcome.text), outcome.status != ToolOutcome::Status::ok))};
    } catch (const rt::CancelledError&) {
        // Cancellation has to pass through before the wider handlers, which would otherwise turn
        // it into an answer to a caller that has given up.
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an exception that is no std::exception";
    }
    co_return internalError(id, "the tool " + name, failure);
}

// Not a coroutine: the references to the id, the request and the registry are read before it
// returns, and only callTool, which gets copies, may go on waiting.
rt::Task<MCPAnswer> answerRequest(const base::Json& id, const base::Json& request, SessionID session,
                                  const ContributionRegistry& registry, ToolCaller call) {
    const base::Json* method = request.find("method");
    // A missing or null method becomes the empty name, matches no branch and ends as -32601,
    // method not found.
    const std::string name = method && method->asString() ? *method->asString() : "";
    const base::Json* params = request.find("params");

    if (name == "initialize") {
        const base::Json* version = params ? params->find("protocolVersion") : nullptr;
        std::string protocol = version && version->asString() ? *version->asString() : std::string(kDefaultProtocol);
        return ready({"200 OK", written(rpcResult(id, initializeResult(protocol)))});
    }
    if (name == "ping") return ready({"200 OK", written(rpcResult(id, base::Json::object()))});
    if (name == "tools/list")
        return ready({"200 OK", written(rpcResult(id, base::Json::object({{"tools", toolList(registry)}})))});
    if (name == "tools/call") {
        const base::Json* tool = params ? params->find("name") : nullptr;
        // Mistakes in a tool call are answered as tool results with isError, not as JSON-RPC
        // errors, so the agent can read what to correct.
        if (!tool || !tool->asString())
            return ready({"200 OK", written(toolText(id, "The call names no tool.", true))});
        std::map<std::string, JSONValue> arguments;
        // Missing and null arguments both mean none, and the tool is called with an empty map.
        if (const base::Json* given = params->find("arguments"); given && !given->isNull()) {
            const base::JsonObject* members = given->asObject();
            if (!members)
                return ready({"200 OK", written(toolText(id, "The arguments of " + *tool->asString() +
                                                                  " must be an object.", true))});
            for (const base::JsonMember& member : *members) {
                // Checked before the value is converted and handed to a tool. The message names
                // the top-level argument even when the number lies deeper: {"size":{"w":1e400}} is
                // reported as "size".
                if (holdsUnreadableNumber(member.value))
                    return ready({"200 OK", written(toolText(
                                                id, member.key + " holds a number too large for VEXO to read.", true))});
                JSONValue value;
                fromJSON(member.value, value);
                // If a key comes twice, the later value replaces the earlier one.
                arguments.insert_or_assign(member.key, std::move(value));
            }
        }
        // The name is not looked up in the registry here; what happens with an unknown tool is up
        // to the ToolCaller.
        return callTool(id, *tool->asString(), std::move(session), std::move(arguments), std::move(call));
    }
    return ready({"200 OK", written(rpcError(id, -32601, "method not found: " + name))});
}

}  // namespace

base::Json toolList(const ContributionRegistry& registry) {
    base::JsonArray tools;
    std::set<std::string> names;
    for (const auto& entry : registry.ofKind(ContributionKind::mcpTools)) {
        const auto* tool = entry->contribution.as<Contribution::MCPTool>();
        // The first entry with a name wins and later ones are left out, so the list has no two
        // tools an agent could not tell apart.
        if (!names.insert(tool->name).second) continue;
        // MCP wants an object schema for every tool, so a tool whose schema is no object is listed
        // with one that has no properties.
        base::Json schema = tool->schema.asObject()
                                ? toJSON(tool->schema)
                                : base::Json::object({{"type", "object"}, {"properties", base::Json::object()}});
        tools.push_back(base::Json::object(
            {{"name", tool->name}, {"description", tool->description}, {"inputSchema", std::move(schema)}}));
    }
    return base::Json(std::move(tools));
}

base::Json initializeResult(const std::string& protocolVersion) {
    return base::Json::object(
        {{"protocolVersion", protocolVersion},
         {"capabilities", base::Json::object({{"tools", base::Json::object({{"listChanged", true}})}})},
         {"serverInfo", base::Json::object({{"name", "vexo"}, {"version", VEXOKit::compiledVersion.description()}})}});
}

// Checks the body step by step: unreadable JSON or a wrong shape gives 400, a message without an
// id gives 202, an unusable id gives a JSON-RPC error, and the rest goes to answerRequest. The
// registry need only live until this returns, not until the task ends.
rt::Task<MCPAnswer> answerMCP(std::string body, SessionID session, const ContributionRegistry& registry,
                              ToolCaller call) {
    base::Json request;
    try {
        request = base::parseJson(body);
    } catch (const std::exception&) {
        return ready({"400 Bad Request", std::nullopt});
    }
    const base::Json* method = request.find("method");
    // A JSON-RPC batch is an array and so gets 400 as well. A null method passes here and is
    // answered later as not found.
    if (!request.asObject() || (method && !method->isNull() && !method->asString()))
        return ready({"400 Bad Request", std::nullopt});
    const base::Json* idField = request.find("id");
    // Without an id the message is a notification and must get no JSON-RPC answer. This comes
    // before the method is looked at, so a tools/call without an id runs nothing.
    if (!idField || idField->isNull()) return ready({"202 Accepted", std::nullopt});
    // An id that cannot be echoed leaves null as the only one to answer under; -32600 is the
    // standard's invalid request.
    if (!validId(*idField))
        return ready({"200 OK", written(rpcError(base::Json(), -32600, "invalid request: the id must be a string or a "
                                                                         "whole number"))});
    const base::Json id = *idField;
    // Catches only what is thrown while the answer is prepared, such as by listing the tools.
    // Failures of a running tool appear when the task is awaited, and callTool handles those
    // itself.
    try {
        return answerRequest(id, request, std::move(session), registry, std::move(call));
    } catch (const std::exception& error) {
        const std::string what = method && method->asString() ? *method->asString() : "the request";
        return ready(internalError(id, what, error.what()));
    }
}

// Parses the raw body again to recover the id, so the agent's request gets an answer instead of
// hanging. With id 7 the error goes out under 7; with 1.5 the id stays null.
MCPAnswer failedAnswer(const std::string& body, const std::string& why) {
    base::Json id;
    try {
        const base::Json request = base::parseJson(body);
        if (const base::Json* given = request.find("id"); given && validId(*given)) id = *given;
    } catch (const std::exception&) {
        // No id to answer under: the error goes with a null id, as JSON-RPC has it.
    }
    return internalError(id, "a relayed call", why);
}

}  // namespace vexo::host

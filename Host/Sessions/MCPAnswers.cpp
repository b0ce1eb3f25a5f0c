// MCP requests relayed from agents, answered with the registered tools.

#include "Host/MCPAnswers.h"

#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Kit/JSONValue.h"
#include "Kit/VEXOPlugin.h"

#include <set>

namespace vexo::host {

namespace {

constexpr std::string_view kDefaultProtocol = "2025-06-18";

std::string written(const base::Json& json) { return base::writeJson(json).value_or("null"); }

base::Json rpcResult(const base::Json& id, base::Json result) {
    return base::Json::object({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

base::Json rpcError(const base::Json& id, std::int64_t code, std::string message) {
    return base::Json::object(
        {{"jsonrpc", "2.0"}, {"id", id}, {"error", base::Json::object({{"code", code}, {"message", std::move(message)}})}});
}

base::Json toolText(const base::Json& id, std::string text, bool isError) {
    return rpcResult(id, base::Json::object({{"content", base::Json::array({base::Json::object(
                                                             {{"type", "text"}, {"text", std::move(text)}})})},
                                             {"isError", isError}}));
}

rt::Task<MCPAnswer> ready(MCPAnswer answer) { co_return answer; }

rt::Task<MCPAnswer> callTool(base::Json id, std::string name, SessionID session,
                             std::map<std::string, JSONValue> arguments, ToolCaller call) {
    ToolOutcome outcome = co_await call(std::move(name), std::move(session), std::move(arguments));
    co_return MCPAnswer{"200 OK", written(toolText(id, std::move(outcome.text), outcome.status != ToolOutcome::Status::ok))};
}

}  // namespace

base::Json toolList(const ContributionRegistry& registry) {
    base::JsonArray tools;
    std::set<std::string> names;
    for (const auto& entry : registry.ofKind(ContributionKind::mcpTools)) {
        const auto* tool = entry->contribution.as<Contribution::MCPTool>();
        if (!names.insert(tool->name).second) continue;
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

rt::Task<MCPAnswer> answerMCP(std::string body, SessionID session, const ContributionRegistry& registry,
                              ToolCaller call) {
    base::Json request;
    try {
        request = base::parseJson(body);
    } catch (const std::exception&) {
        return ready({"400 Bad Request", std::nullopt});
    }
    const base::Json* method = request.find("method");
    if (!request.asObject() || (method && !method->isNull() && !method->asString()))
        return ready({"400 Bad Request", std::nullopt});
    const base::Json* idField = request.find("id");
    if (!idField || idField->isNull()) return ready({"202 Accepted", std::nullopt});
    const base::Json id = *idField;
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
        if (!tool || !tool->asString())
            return ready({"200 OK", written(toolText(id, "The call names no tool.", true))});
        std::map<std::string, JSONValue> arguments;
        if (const base::Json* given = params->find("arguments"); given && !given->isNull()) {
            JSONValue value;
            fromJSON(*given, value);
            const JSONValue::Object* object = value.asObject();
            if (!object)
                return ready({"200 OK", written(toolText(id, "The arguments of " + *tool->asString() +
                                                                  " must be an object.", true))});
            arguments.insert(object->begin(), object->end());
        }
        return callTool(id, *tool->asString(), std::move(session), std::move(arguments), std::move(call));
    }
    return ready({"200 OK", written(rpcError(id, -32601, "method not found: " + name))});
}

}  // namespace vexo::host

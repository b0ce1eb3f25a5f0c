// Where the server meets the load timer: the machine_load tool, the hook answer, the current
// sample for the application, and the tool's place in the answers the engine gives while the
// application is away.

#include "Server/Server.h"

#include "Log.h"

#include "Wire/RPC.h"

#include <algorithm>

namespace vexo::engine {

using wire::JSON;
using wire::MachineLoad;

void Server::answerMachineLoad(Conn& conn, const std::string& session, const JSON& id) {
    Load::ToolAnswer result = options_.load->toolAnswer();
    const std::string_view level = wire::word(result.level);
    logSparingly("mcp.call", level, {{"session", session}, {"tool", MachineLoad::toolName}, {"level", level}});
    answer(conn, wire::RPC::text(id, std::move(result.text), false));
}

void Server::answerHook(Conn& conn) {
    if (auto body = options_.load->hookOutput()) {
        respond(conn, "200 OK", *body);
    } else {
        respond(conn, "200 OK");
    }
}

void Server::answerLoad(Conn& conn) { respond(conn, "200 OK", options_.load->current().toJSON().data()); }

JSON Server::offlineToolList() const {
    JSON::Array tools = toolList_;
    listMachineLoad(tools);
    return JSON(std::move(tools));
}

void Server::listMachineLoad(JSON::Array& tools) {
    const bool listed = std::any_of(tools.begin(), tools.end(), [](const JSON& tool) {
        const JSON* name = tool["name"];
        return name && name->asString() && *name->asString() == MachineLoad::toolName;
    });
    if (!listed) tools.push_back(MachineLoad::tool());
}

// Instructions of the application's own come first; the machine_load ones follow unless they are
// already there.
void Server::instructMachineLoad(JSON::Object& result) {
    auto found = result.find("instructions");
    std::string* given = found == result.end() ? nullptr : found->second.asString();
    if (!given || given->empty()) {
        result.insert_or_assign("instructions", JSON(MachineLoad::instructions));
    } else if (given->find(MachineLoad::instructions) == std::string::npos) {
        *given += "\n\n";
        *given += MachineLoad::instructions;
    }
}

JSON Server::defaultInitializeResult() const {
    return JSON::object({
        {"capabilities", JSON::object({{"tools", JSON::object()}})},
        {"serverInfo", JSON::object({{"name", "vexo"}, {"version", "0.1.0"}})},
        {"instructions", MachineLoad::instructions},
    });
}

}  // namespace vexo::engine

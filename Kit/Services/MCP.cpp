// MCP tool calls: the calling session's stage operations and their failure texts.

#include "Kit/MCP.h"

namespace vexo {

MCPToolError::MCPToolError(const std::string& description) : std::runtime_error(description) {}

MCPToolError::~MCPToolError() = default;

MCPCall::MCPCall(SessionID session, std::map<std::string, JSONValue> arguments, std::optional<MCPStage> stage)
    : session_(std::move(session)), arguments_(std::move(arguments)), stage_(std::move(stage)) {}

MCPCall::~MCPCall() = default;

void MCPCall::requireStage() const {
    if (!stage_) throw MCPToolError("this session (" + session_.rawValue + ") has no stage in VEXO");
}

std::vector<OpenTab> MCPCall::stageTabs() const {
    requireStage();
    return stage_->tabs();
}

std::optional<OpenTab> MCPCall::tab(const std::string& name) const {
    for (OpenTab& tab : stageTabs())
        if (tab.info.title == name) return std::move(tab);
    return std::nullopt;
}

UUID MCPCall::openTab(const std::string& type, const std::optional<std::string>& title,
                      const std::optional<Data>& state, MCPPlacement) {
    requireStage();
    std::optional<UUID> id = stage_->open(type, title, state);
    if (!id) throw MCPToolError("this session's stage is gone");
    return *id;
}

void MCPCall::closeTab(const UUID& id) {
    for (const OpenTab& tab : stageTabs()) {
        if (tab.info.id == id) {
            stage_->close(id);
            return;
        }
    }
    throw MCPToolError("that tab isn't on this session's stage");
}

}  // namespace vexo

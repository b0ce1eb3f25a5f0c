// MCP tool calls: the calling session's stage operations and their failure texts.

#include "Kit/MCP.h"

#include "Base/TextShaping.h"

#include <cstdio>

namespace vexo {

MCPToolError::MCPToolError(const std::string& description) : std::runtime_error(description) {}

MCPToolError::~MCPToolError() = default;

const std::string& checkedToolPath(const std::string& given) {
    if (!base::text::hasControlCharacter(given)) return given;
    // Shown in double quotes with each control character as "\u" and four hex digits.
    std::string shown = "\"";
    auto escape = [&shown](unsigned value) {
        char code[7];
        std::snprintf(code, sizeof code, "\\u%04x", value);
        shown += code;
    };
    for (std::size_t at = 0; at < given.size(); ++at) {
        auto byte = static_cast<unsigned char>(given[at]);
        auto next = at + 1 < given.size() ? static_cast<unsigned char>(given[at + 1]) : 0u;
        if (byte < 0x20 || byte == 0x7f) {
            escape(byte);
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            escape(next);
            ++at;
        } else {
            shown += given[at];
        }
    }
    throw MCPToolError(shown + "\" holds a control character; give the path as it is, with none");
}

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

// MCP tool calls: typed reads of the arguments, the calling session's stage operations and their
// failure texts.

#include "Kit/MCP.h"

#include "ArgumentTexts.h"

#include "Base/TextShaping.h"

#include <cmath>
#include <cstdio>

namespace vexo {

// Gives a tool call typed access to its arguments and to the tabs on the calling session's stage.
// The typed readers go through argument(), which treats a missing and a null argument alike, and
// throw MCPToolError when a value has the wrong type. The tab operations go through stageTabs(),
// so a call without a stage fails before stage_ is used.
MCPToolError::MCPToolError(const std::string& description) : std::runtime_error(description) {}

MCPToolError::~MCPToolError() = default;

// Returns the given string itself when it holds no control character, so the result lives only as
// long as the argument.
const std::string& checkedToolPath(const std::string& given) {
    if (!base::text::hasControlCharacter(given)) return given;
    // Shown in double quotes with each control character as "\u" and four hex digits.
    std::string shown = "\"";
    auto escape = [&shown](unsigned value) {
        // Room for the backslash, the "u", four digits and the closing null. The values passed in
        // are at most 0x9f, so a tab gives 0009.
        char code[7];
        std::snprintf(code, sizeof code, "\\u%04x", value);
        shown += code;
    };
    for (std::size_t at = 0; at < given.size(); ++at) {
        auto byte = static_cast<unsigned char>(given[at]);
        // Zero at the end of the text, so a final 0xc2 byte is copied as it is and nothing is read
        // past the end.
        auto next = at + 1 < given.size() ? static_cast<unsigned char>(given[at + 1]) : 0u;
        if (byte < 0x20 || byte == 0x7f) {
            escape(byte);
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            // UTF-8 writes U+0080 to U+009F as 0xc2 and a second byte equal to the code point, so
            // 0xc2 0x85 is shown as 0085. The extra step then skips that second byte.
            escape(next);
            ++at;
        } else {
            shown += given[at];
        }
    }
    throw MCPToolError(shown + "\" holds a control character; give the path as it is, with none");
}

// When asInt() gives nothing, the number decides the text: 2.5 has a fraction and "must be a whole
// number", while an infinity, a NaN or a whole value that asInt() does not give is out of range.
std::int64_t arguments::wholeNumber(const JSONValue& value, const std::string& field) {
    std::optional<double> number = value.asDouble();
    if (!number) throw MCPToolError(mustBe(field, "a whole number"));
    if (std::optional<std::int64_t> whole = value.asInt()) return *whole;
    if (std::isfinite(*number) && std::trunc(*number) != *number) throw MCPToolError(mustBe(field, "a whole number"));
    throw MCPToolError(outOfRange(field));
}

MCPCall::MCPCall(SessionID session, std::map<std::string, JSONValue> arguments, std::optional<MCPStage> stage)
    : session_(std::move(session)), arguments_(std::move(arguments)), stage_(std::move(stage)) {}

MCPCall::~MCPCall() = default;

// The pointer leads into arguments_, so it must not outlive this call object.
const JSONValue* MCPCall::argument(const std::string& name) const {
    auto found = arguments_.find(name);
    if (found == arguments_.end() || found->second.isNull()) return nullptr;
    return &found->second;
}

// A missing or null argument fails here, but an empty text passes.
std::string MCPCall::text(const std::string& name) const {
    std::optional<std::string> value = optionalText(name);
    if (!value) throw MCPToolError(arguments::isRequired(name));
    return std::move(*value);
}

std::optional<std::string> MCPCall::optionalText(const std::string& name) const {
    const JSONValue* value = argument(name);
    if (!value) return std::nullopt;
    std::optional<std::string> text = value->asString();
    if (!text) throw MCPToolError(arguments::mustBe(name, "a text"));
    return text;
}

std::optional<std::int64_t> MCPCall::integer(const std::string& name) const {
    const JSONValue* value = argument(name);
    if (!value) return std::nullopt;
    return arguments::wholeNumber(*value, name);
}

std::optional<bool> MCPCall::boolean(const std::string& name) const {
    const JSONValue* value = argument(name);
    if (!value) return std::nullopt;
    std::optional<bool> flag = value->asBool();
    if (!flag) throw MCPToolError(arguments::mustBe(name, "true or false"));
    return flag;
}

const JSONValue::Array* MCPCall::list(const std::string& name) const {
    const JSONValue* value = argument(name);
    if (!value) return nullptr;
    if (!value->asArray()) throw MCPToolError(arguments::mustBe(name, "a list"));
    return value->asArray();
}

void MCPCall::requireStage() const {
    if (!stage_) throw MCPToolError("this session (" + session_.rawValue + ") has no stage in VEXO");
}

std::vector<OpenTab> MCPCall::stageTabs() const {
    requireStage();
    return stage_->tabs();
}

// Takes the first tab whose title matches exactly. The vector from stageTabs() belongs to this
// loop, so a tab can be moved out of it.
std::optional<OpenTab> MCPCall::tab(const std::string& name) const {
    for (OpenTab& tab : stageTabs())
        if (tab.info.title == name) return std::move(tab);
    return std::nullopt;
}

UUID MCPCall::openTab(const std::string& type, const std::optional<std::string>& title,
                      const std::optional<Data>& state, MCPPlacement) {
    // With one tab fewer than the limit the call still opens one; at the limit it throws. The
    // count also throws when there is no stage, so it must come before stage_->open().
    if (stageTabs().size() >= MCPLimits::stageTabs)
        throw MCPToolError("this session already has " + std::to_string(MCPLimits::stageTabs) +
                           " tabs open, the most its tools may open; show it in one of them by its name");
    std::optional<UUID> id = stage_->open(type, title, state);
    if (!id) throw MCPToolError("this session's stage is gone");
    return *id;
}

// The id is looked up among this session's tabs first, so an unknown id ends in the error instead
// of reaching close().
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

// Reading a terminal's activity status in either of its two forms.

#include "Wire/TerminalStatus.h"

#include "JSONFields.h"

namespace vexo::wire {

// Takes a bare string as the state with the other fields unset, or an object that must hold
// "state" and may hold "kind", "msg" and "app". Another JSON kind, a missing state or a FieldError
// gives nothing.
std::optional<TerminalStatus> TerminalStatus::fromJSON(const JSON& value) {
    if (const std::string* state = value.asString()) return TerminalStatus{*state, {}, {}, {}};
    const JSON::Object* object = value.asObject();
    if (!object) return std::nullopt;
    try {
        std::optional<std::string> state = fields::string(*object, "state");
        if (!state) return std::nullopt;
        return TerminalStatus{*state, fields::string(*object, "kind"), fields::string(*object, "msg"),
                              fields::string(*object, "app")};
    } catch (const fields::FieldError&) {
        return std::nullopt;
    }
}

}  // namespace vexo::wire

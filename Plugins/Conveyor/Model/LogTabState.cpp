// The "log" tab's saved state as JSON.

#include "Model/LogTabState.h"

namespace vexo::conveyor {

// Converts a log tab's saved state to JSON and back. The key texts in toJSON and fromJSON must
// stay equal pair by pair, because a key changed on one side makes every saved tab decode to
// nothing. Only DecodingError is turned into an empty result here; other exceptions reach the
// caller.
std::optional<LogTabState> LogTabState::decode(const std::optional<Data>& bytes) {
    if (!bytes) return std::nullopt;
    try {
        return decodeJSON<LogTabState>(*bytes);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

base::Json toJSON(const LogTabState& state) {
    return JSONObjectWriter()
        .field("owner", state.owner)
        .field("repo", state.repo)
        .field("run", state.run)
        .field("number", state.number)
        .field("title", state.title)
        .finish();
}

void fromJSON(const base::Json& json, LogTabState& out) {
    out.owner = decodeField<std::string>(json, "owner");
    out.repo = decodeField<std::string>(json, "repo");
    out.run = decodeField<std::string>(json, "run");
    out.number = decodeField<std::int64_t>(json, "number");
    out.title = decodeField<std::string>(json, "title");
}

}  // namespace vexo::conveyor

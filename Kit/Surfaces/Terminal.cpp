// The host terminal's base and the JSON form and hashing of what a terminal runs.

#include "Kit/Terminal.h"

#include "Hashing.h"

namespace vexo {

namespace {

// Converts what a terminal runs to and from JSON, and hashes a shell launch. A source becomes an
// object whose single key names the kind and wraps the payload under "_0", as in {"shell": {"_0":
// {...}}}. Reading reverses this and throws a DecodingError when the shape does not fit.
constexpr std::string_view wrongKeyCount = "Invalid number of keys found, expected one.";

}  // namespace

TerminalBackend::~TerminalBackend() = default;

base::Json toJSON(const ShellLaunch& launch) {
    return JSONObjectWriter()
        .optionalField("command", launch.command)
        .optionalField("workingDirectory", launch.workingDirectory)
        .field("environment", launch.environment)
        .finish();
}

// The field names must stay equal to those toJSON() writes, or written launches no longer read
// back.
void fromJSON(const base::Json& json, ShellLaunch& out) {
    out.command = decodeOptionalField<std::string>(json, "command");
    out.workingDirectory = decodeOptionalField<std::string>(json, "workingDirectory");
    out.environment = decodeField<std::map<std::string, std::string>>(json, "environment");
}

base::Json toJSON(const TerminalSource& source) {
    // Whatever is not a ShellLaunch gets "session", so a further alternative needs its own key
    // here and in fromJSON().
    const char* key = std::holds_alternative<ShellLaunch>(source) ? "shell" : "session";
    base::Json payload = std::visit([](const auto& launch) { return toJSON(launch); }, source);
    return JSONObjectWriter().field(key, JSONObjectWriter().field("_0", payload).finish()).finish();
}

void fromJSON(const base::Json& json, TerminalSource& out) {
    const base::JsonObject* object = json.asObject();
    if (!object) throw DecodingError::typeMismatch("a dictionary");
    const base::Json* shell = nullptr;
    const base::Json* session = nullptr;
    int known = 0;
    for (const base::JsonMember& member : *object) {
        if (member.key == "shell") shell = &member.value, ++known;
        else if (member.key == "session") session = &member.value, ++known;
    }
    // Unknown keys are ignored and not counted: "shell" beside "other" passes with 1, while
    // neither key (0) or both (2) throw. Past this check, session is set whenever shell is null.
    if (known != 1) throw DecodingError(DecodingError::Kind::typeMismatch, std::string(wrongKeyCount));
    if (shell) out = decodeField<ShellLaunch>(*shell, "_0");
    else out = decodeField<SessionLaunch>(*session, "_0");
}

}  // namespace vexo

std::size_t std::hash<vexo::ShellLaunch>::operator()(const vexo::ShellLaunch& launch) const noexcept {
    return vexo::detail::Hasher()
        .combine(launch.command.has_value())
        .combine(launch.command.value_or(""))
        .combine(launch.workingDirectory.has_value())
        .combine(launch.workingDirectory.value_or(""))
        .combineEntries(launch.environment)
        .finish();
}

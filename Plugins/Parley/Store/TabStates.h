#pragma once

// The states of the chat plug-in's tab type "chat.new" (the form that starts a thread) and the
// state it writes into the host's agent session tab, with their JSON forms; the "chat.chat" state,
// which other plug-ins read too, is the kit's ChatTabState. Plain values, any thread.

#include "Kit/Coding.h"

#include "Base/Json.h"
#include "Kit/TabStates.h"

#include <optional>
#include <string>

namespace vexo::parley {

struct NewTabState {
    std::optional<std::string> folder;
    std::optional<std::string> prompt;

    friend bool operator==(const NewTabState&, const NewTabState&) = default;
};

// A "vexo.session" tab's state as this plug-in writes and reads it. Model, permission mode and
// effort are filled for Claude Code threads only.
struct SessionTabMirror {
    std::string thread;
    std::string folder;
    std::optional<std::string> title;
    std::optional<std::string> agent;
    std::optional<std::string> model;
    std::optional<std::string> permissionMode;
    std::optional<std::string> effort;

    friend bool operator==(const SessionTabMirror&, const SessionTabMirror&) = default;
};

base::Json toJSON(const NewTabState& state);
void fromJSON(const base::Json& json, NewTabState& out);
base::Json toJSON(const SessionTabMirror& mirror);
void fromJSON(const base::Json& json, SessionTabMirror& out);

// A tab's saved state in its form; nothing when absent or unreadable.
template <class T>
std::optional<T> decodeTabState(const std::optional<Data>& state) {
    if (!state) return std::nullopt;
    try {
        return decodeJSON<T>(*state);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace vexo::parley

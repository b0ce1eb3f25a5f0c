#pragma once

// The small values rooms pass around: a room (`RoomRef`), a person present (`Peer`), what a
// client announces (`Presence`) and a shared note (`SharedNote`). Plain values, any thread.

#include "JSON.h"

#include "Kit/Account.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace chambers {

// The non-empty pieces of a project text between "/" ("a//b" is a and b).
std::vector<std::string> projectPieces(const std::string& project);

// The room project's path on the service: each non-empty piece between "/" one encoded segment,
// so no project text can reach another address ("te am/r?x" is "te%20am/r%3Fx").
std::string projectPath(const std::string& project);

// One room: one canvas document of the room project.
struct RoomRef {
    std::string project;  // owner/name
    std::int64_t number = 0;
    std::string title;  // as stored, prefix included

    // The canvas's page on the service's web site: the web origin, then the project's segments,
    // "documents" and the number.
    vexo::URL webURL(const vexo::AccountOrigins& origins) const;

    friend bool operator==(const RoomRef&, const RoomRef&) = default;
};

// "project", "number" and "title", all required (fromJSON throws without one).
JSON toJSON(const RoomRef& ref);
RoomRef roomRefFromJSON(const JSON& json);

struct Peer {
    std::string session;
    std::string actor;
    std::string login;
    std::optional<std::string> avatar;
    std::string color;
    bool readonly = false;

    // A peer object: nothing when a required member is missing or of the wrong type.
    static std::optional<Peer> read(const JSON& json);

    friend bool operator==(const Peer&, const Peer&) = default;
};

struct Presence {
    std::string client;
    std::optional<std::string> working;

    friend bool operator==(const Presence&, const Presence&) = default;
};

struct SharedNote {
    std::string id;
    std::string text;
    std::string color;
    JSON record;

    friend bool operator==(const SharedNote&, const SharedNote&) = default;
};

}  // namespace chambers

template <>
struct std::hash<chambers::RoomRef> {
    std::size_t operator()(const chambers::RoomRef& ref) const noexcept;
};

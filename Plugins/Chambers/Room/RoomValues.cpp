// Room values: the project path, the web address of a room, and reading peers.

#include "Room/RoomValues.h"

#include "Kit/PathSegment.h"

#include <stdexcept>

namespace chambers {

// The end of the text counts as a last slash, and stepping past it ends the loop. For "a//b" the
// slashes are at 1 and 2, the empty piece between them is skipped, and after b the start becomes
// 5, beyond the size of 4.
std::vector<std::string> projectPieces(const std::string& project) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= project.size()) {
        std::size_t slash = project.find('/', start);
        if (slash == std::string::npos) slash = project.size();
        if (slash > start) out.push_back(project.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

std::string projectPath(const std::string& project) {
    std::string path;
    for (const std::string& piece : projectPieces(project)) {
        if (!path.empty()) path += '/';
        // "." and ".." stay as they are, for the account's address rule to refuse.
        path += vexo::pathSegment(piece).value_or(piece);
    }
    return path;
}

vexo::URL RoomRef::webURL(const vexo::AccountOrigins& origins) const {
    // Trailing slashes are removed so that the one added below is not doubled.
    std::string text = origins.web.string();
    while (text.ends_with('/')) text.pop_back();
    return vexo::URL(text + "/" + projectPath(project) + "/documents/" + std::to_string(number));
}

JSON toJSON(const RoomRef& ref) {
    // The number is stored as a double, which is exact for whole numbers up to 2^53.
    return JSON::Object{{"project", ref.project}, {"number", static_cast<double>(ref.number)}, {"title", ref.title}};
}

RoomRef roomRefFromJSON(const JSON& json) {
    const JSON* project = json["project"];
    const JSON* number = json["number"];
    const JSON* title = json["title"];
    if (!project || !project->string() || !number || !number->integer() || !title || !title->string())
        throw std::invalid_argument("not a room");
    return {*project->string(), *number->integer(), *title->string()};
}

std::optional<Peer> Peer::read(const JSON& json) {
    auto text = [&](const char* key) -> const std::string* {
        const JSON* member = json[key];
        return member ? member->string() : nullptr;
    };
    const std::string* session = text("session");
    const std::string* actor = text("actor");
    const std::string* login = text("login");
    const std::string* color = text("color");
    const JSON* readonly = json["readonly"];
    if (!session || !actor || !login || !color || !readonly || !readonly->boolean()) return std::nullopt;
    const JSON* avatar = json["avatar"];
    // A missing or null avatar means the peer has none, but one of another type rejects the whole
    // peer, as a bad required member does.
    if (avatar && !avatar->string() && !avatar->isNull()) return std::nullopt;
    Peer peer{*session, *actor, *login, std::nullopt, *color, *readonly->boolean()};
    if (avatar && avatar->string()) peer.avatar = *avatar->string();
    return peer;
}

}  // namespace chambers

// Mixes in all three members that equality compares, so the same canvas under another title is a
// different key. Each step shifts the seed so far into the next, which makes the order of the
// members matter.
std::size_t std::hash<chambers::RoomRef>::operator()(const chambers::RoomRef& ref) const noexcept {
    std::size_t seed = std::hash<std::string>()(ref.project);
    seed ^= std::hash<std::int64_t>()(ref.number) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= std::hash<std::string>()(ref.title) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

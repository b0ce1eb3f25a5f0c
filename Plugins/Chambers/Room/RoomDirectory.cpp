// The room directory's requests: the project lookup (and creation), the canvas listing and the
// canvas creation.

#include "Room/RoomDirectory.h"

#include "Kit/PluginScope.h"

#include <stdexcept>

namespace chambers {

namespace {

using vexo::AccountError;
using vexo::Data;

// Strips spaces and tabs only; blank text gives an empty string. " team/rooms\t" has begin 1 and
// end 10, so 10 characters are kept from index 1.
std::string trimmedSetting(const std::string& text) {
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

Data bytesOf(const std::string& text) { return Data(text.begin(), text.end()); }

JSON replyOf(const Data& bytes) {
    return JSON::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A required member of a reply; the reader's error when missing or of the wrong type.
const JSON& member(const JSON& object, const char* key, bool (*fits)(const JSON&)) {
    // The result refers into `object`, which must outlive it; callers keep the parsed reply in a
    // local for that.
    const JSON* found = object[key];
    if (!found || !fits(*found)) throw std::runtime_error(std::string("The reply's \"") + key + "\" is missing or not readable.");
    return *found;
}

bool isText(const JSON& json) { return json.string() != nullptr; }
bool isInteger(const JSON& json) { return json.integer().has_value(); }
bool isArray(const JSON& json) { return json.array() != nullptr; }

// `PluginAccount::call` with a JSON body of the rooms' own JSON.
vexo::rt::Task<Data> post(vexo::PluginAccount account, std::string path, JSON body) {
    auto sending = account.request("POST", std::move(path), bytesOf(body.write()),
                                   std::string(vexo::PluginAccount::jsonContentType), vexo::PluginAccount::callTimeout);
    vexo::HTTPAnswer answer = co_await std::move(sending);
    // A status outside 200 to 299 becomes the account's refusal error, so callers see only the
    // body of a reply that succeeded.
    if (answer.response.statusCode < 200 || answer.response.statusCode > 299)
        throw vexo::PluginAccount::refusal(answer.body, answer.response);
    co_return std::move(answer.body);
}

}  // namespace

// These three hand the scope to static coroutines by value, so a task under way does not need the
// directory to stay alive.
vexo::rt::Task<std::string> RoomDirectory::project() const { return projectOf(scope_); }

vexo::rt::Task<std::vector<RoomRef>> RoomDirectory::list(std::string project) const {
    return listOf(scope_, std::move(project));
}

vexo::rt::Task<RoomRef> RoomDirectory::room(std::string name) const { return roomOf(scope_, std::move(name)); }

// Settles which project holds the rooms: the "project" setting, else one named after the signed-in
// login, such as "team/vexo-rooms". A project that does not exist is created. Signed out, it
// throws before any request.
vexo::rt::Task<std::string> RoomDirectory::projectOf(std::shared_ptr<vexo::PluginScope> scope) {
    vexo::PluginAccount account = scope->account();
    auto signedIn = account.current();
    if (!signedIn) throw AccountError::signedOut();
    std::string project = trimmedSetting(scope->settings()->string("project").value_or(""));
    if (project.empty()) project = signedIn->login + "/vexo-rooms";

    // Uses request and reads the status itself, because 404 here means create, not fail.
    auto lookup = account.request("GET", "/repos/" + projectPath(project), std::nullopt,
                                  std::string(vexo::PluginAccount::jsonContentType), vexo::PluginAccount::callTimeout);
    vexo::HTTPAnswer answer = co_await std::move(lookup);
    std::int64_t status = answer.response.statusCode;
    if (status == 404) {
        auto parts = projectPieces(project);
        // This refusal is made here, without asking the service: a setting that does not split in
        // two cannot name an owner and a project to create.
        if (parts.size() != 2) throw AccountError::refused(422, std::nullopt, "Room Project should be owner/name");
        JSON body = JSON::Object{{"owner", parts[0]}, {"name", parts[1]}, {"description", "Rooms for VEXO"},
                                 {"visibility", "private"}};
        auto made = post(account, "/projects", std::move(body));
        co_await std::move(made);
        scope->log("rooms.project.made", project);
        co_return project;
    }
    if (status >= 200 && status <= 299) co_return project;
    throw AccountError::refused(status, std::nullopt, "Can't open " + project);
}

vexo::rt::Task<std::vector<RoomRef>> RoomDirectory::listOf(std::shared_ptr<vexo::PluginScope> scope,
                                                           std::string project) {
    vexo::PluginAccount account = scope->account();
    auto listing = account.call("GET", "/repos/" + projectPath(project) + "/documents?kind=canvas&limit=100");
    Data bytes = co_await std::move(listing);
    JSON reply = replyOf(bytes);
    std::vector<RoomRef> rooms;
    for (const JSON& item : *member(reply, "items", isArray).array()) {
        // Number and title are checked before the filters, so one unreadable item fails the whole
        // listing, even if it is no room.
        std::int64_t number = *member(item, "number", isInteger).integer();
        const std::string& title = *member(item, "title", isText).string();
        const JSON* state = item["state"];
        // A missing or null state is accepted and the item kept; other non-text throws instead of
        // being taken as not removed.
        if (state && !state->isNull() && !state->string())
            throw std::runtime_error("The reply's \"state\" is not readable.");
        if (!title.starts_with(titlePrefix)) continue;
        if (state && state->string() && *state->string() == "removed") continue;
        rooms.push_back({project, number, title});
    }
    co_return rooms;
}

// Finds the room by its exact title, prefix included, and creates it only when the listing has
// none; the first match wins. Each step awaits the one before: project, then listing, then
// creation.
vexo::rt::Task<RoomRef> RoomDirectory::roomOf(std::shared_ptr<vexo::PluginScope> scope, std::string name) {
    auto finding = projectOf(scope);
    std::string project = co_await std::move(finding);
    std::string title = std::string(titlePrefix) + name;
    auto listing = listOf(scope, project);
    std::vector<RoomRef> rooms = co_await std::move(listing);
    for (const RoomRef& room : rooms)
        if (room.title == title) co_return room;

    JSON body = JSON::Object{{"title", title}};
    auto made = post(scope->account(), "/repos/" + projectPath(project) + "/canvases", std::move(body));
    Data reply = co_await std::move(made);
    JSON created = replyOf(reply);
    std::int64_t number = *member(created, "number", isInteger).integer();
    // The ref takes number and title from the reply, so it carries what the service answered
    // rather than what was asked for.
    RoomRef ref{project, number, *member(created, "title", isText).string()};
    scope->log("rooms.room.made", project + "#" + std::to_string(number) + " " + title);
    co_return ref;
}

}  // namespace chambers

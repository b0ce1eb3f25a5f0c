// The requests the core server answers: decoding a request line, checking its parameters and
// carrying it out on the terminals.

#include "CoreFailure.h"
#include "Server/CoreServer.h"
#include "JsonLine.h"
#include "Server/KeyNames.h"

#include "Base/Base64.h"
#include "Base/JsonError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <charconv>

namespace vexo::core {

using base::Json;

namespace {

constexpr int kMaxRows = 500;
constexpr int kMaxCols = 1000;
constexpr std::size_t kMaxNameLength = 256;

// A member that is null counts as absent, so a client may send null for an optional parameter. It
// also means that null cannot be used to clear a value.
const Json* member(const Json& params, std::string_view key) {
    const Json* value = params.find(key);
    return value && !value->isNull() ? value : nullptr;
}

[[noreturn]] void badRequest(const std::string& message) { throw CoreFailure("bad-request", message); }

std::string plainString(const Json& value, std::string_view what) {
    const std::string* text = value.asString();
    if (!text) badRequest(std::string(what) + " must be a string");
    // A std::string can hold a NUL, but a C string ends at it, so a word or path would be cut
    // short when passed to the system. Text for "terminal.write" passes through here too; input
    // with a NUL byte has to be sent as "base64".
    if (text->find('\0') != std::string::npos) badRequest(std::string(what) + " must not hold a NUL character");
    return *text;
}

std::string requireString(const Json& params, std::string_view key) {
    const Json* value = member(params, key);
    if (!value) badRequest("\"" + std::string(key) + "\" is missing");
    return plainString(*value, "\"" + std::string(key) + "\"");
}

std::optional<std::string> optionalString(const Json& params, std::string_view key) {
    const Json* value = member(params, key);
    if (!value) return std::nullopt;
    return plainString(*value, "\"" + std::string(key) + "\"");
}

// The message for a bad value names its key, as in "env" "PATH" must be a string. If a key occurs
// twice in the object, the later value replaces the earlier one.
std::map<std::string, std::string> stringMap(const Json& value, std::string_view what) {
    const base::JsonObject* object = value.asObject();
    if (!object) badRequest(std::string(what) + " must be an object of strings");
    std::map<std::string, std::string> map;
    for (const base::JsonMember& entry : *object) {
        map[entry.key] = plainString(entry.value, std::string(what) + " \"" + entry.key + "\"");
    }
    return map;
}

// Without a fallback the parameter is required. A fallback is returned unchecked, so the caller
// must pass one within the limit. The range is tested on the 64-bit number before the cast, so a
// huge value is refused and not cut down to an int.
int sizeValue(const Json& params, std::string_view key, int limit, std::optional<int> fallback) {
    const Json* value = member(params, key);
    if (!value) {
        if (!fallback) badRequest("\"" + std::string(key) + "\" is missing");
        return *fallback;
    }
    std::optional<std::int64_t> number = value->asInt64();
    if (!number || *number < 1 || *number > limit) {
        badRequest("\"" + std::string(key) + "\" must be a whole number from 1 to " + std::to_string(limit));
    }
    return static_cast<int>(*number);
}

void checkName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) badRequest("a terminal name must have 1 to 256 bytes");
    // findTerminal reads a leading "@" as an address, so a terminal with such a name could not be
    // reached by it.
    if (name.front() == '@') badRequest("a terminal name must not begin with \"@\"");
    // The character is taken as unsigned so that UTF-8 bytes from 0x80 up are not negative and do
    // not count as control characters.
    if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
        badRequest("a terminal name must not hold control characters");
    }
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined gives false, as a missing one does.
bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Each row as an array of runs: {"text"} with "fg" and "bg" as "#rrggbb" when not the default, and
// "bold", "italic", "underline", "reverse" when set.
Json styledRowsJson(const std::vector<std::vector<CellRun>>& rows) {
    auto hex = [](std::uint32_t rgb) {
        // Eight bytes hold "#", six digits and the final NUL; the mask keeps the number to six
        // digits. 0x00FF80 becomes "#00ff80", with its leading zeros kept.
        char text[8];
        std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
        return std::string(text);
    };
    Json array = Json::array();
    for (const std::vector<CellRun>& row : rows) {
        Json runs = Json::array();
        for (const CellRun& run : row) {
            Json item = Json::object({{"text", run.text}});
            if (run.foreground) item.asObject()->push_back({"fg", hex(*run.foreground)});
            if (run.background) item.asObject()->push_back({"bg", hex(*run.background)});
            for (auto [key, on] : {std::pair{"bold", run.bold}, std::pair{"italic", run.italic},
                                   std::pair{"underline", run.underline}, std::pair{"reverse", run.reverse}})
                if (on) item.asObject()->push_back({key, true});
            runs.asArray()->push_back(std::move(item));
        }
        array.asArray()->push_back(std::move(runs));
    }
    return array;
}

}  // namespace

// Turns one line into at most one reply. Failures thrown by dispatch and the methods below it
// become error replies here, so those methods can throw CoreFailure at any point where they have
// not yet changed anything.
void CoreServer::handleLine(ServerConnection& connection, std::string_view line) {
    // A blank line gets no answer at all, not even a parse error.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
    auto reply = [&](const Json& id, const char* key, Json value) {
        connection.sendReply(jsonLine(Json::object({{"jsonrpc", "2.0"}, {"id", id}, {key, std::move(value)}})));
    };
    Json request;
    try {
        request = parser_.parse(line);
    } catch (const base::JsonError& error) {
        // The id cannot be known when parsing fails, so this error is sent with a null id.
        reply(nullptr, "error", CoreFailure("bad-request", std::string("the request is not JSON: ") + error.what()).detail());
        return;
    }
    if (!request.asObject()) {
        reply(nullptr, "error", CoreFailure("bad-request", "the request must be a JSON object").detail());
        return;
    }
    // A request without an id is a notification: carried out, never answered.
    const Json* idMember = request.find("id");
    // A missing id and an id of null differ here: the first leaves idMember null and suppresses
    // the reply, the second is answered with a null id. That is why find is used and not member,
    // which would treat both alike.
    Json id = idMember ? *idMember : Json();
    try {
        const Json* method = request.find("method");
        if (!method || !method->asString()) badRequest("\"method\" must be a string");
        const Json* params = member(request, "params");
        if (params && !params->asObject()) badRequest("\"params\" must be an object");
        // Absent or null parameters become an empty object, so dispatch and the methods can look
        // up members without a test.
        Json result = dispatch(connection, *method->asString(), params ? *params : Json::object());
        if (idMember) reply(id, "result", std::move(result));
    } catch (const CoreFailure& failure) {
        if (idMember) reply(id, "error", failure.detail());
    } catch (const std::exception& error) {
        // Failures other than CoreFailure are reported under the code "internal". This handler has
        // to follow the more specific one, or it could take failures that carry their own code.
        if (idMember) reply(id, "error", CoreFailure("internal", error.what()).detail());
    }
}

// The server-wide methods come first and return at once. The rest act on one terminal, so they
// share a single lookup and then branch on the name. The returned value becomes the "result" of
// the reply.
Json CoreServer::dispatch(ServerConnection& connection, const std::string& method, const Json& params) {
    if (method == "server.status") {
        auto uptime = std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow() - startedAt_).count();
        return Json::object({{"pid", ::getpid()},
                             {"uptime_ms", static_cast<std::int64_t>(uptime)},
                             {"session", paths_.session},
                             {"terminals", terminals_.size()}});
    }
    if (method == "server.stop") {
        // Sets a flag and returns, so this request still gets its reply queued by handleLine.
        stopping_ = true;
        return Json::object();
    }
    if (method == "events.subscribe") {
        // Subscribing and taking the snapshot happen in one call on the server's one thread, so no
        // change can fall between the two.
        connection.subscribed = true;
        return snapshot();
    }
    if (method == "terminal.list") return snapshot();
    if (method == "terminal.start") return startTerminal(params);

    static const std::vector<std::string_view> kTerminalMethods{
        "terminal.get",    "terminal.write", "terminal.keys",    "terminal.resize", "terminal.screen",
        "terminal.output", "terminal.set",   "terminal.respawn", "terminal.kill"};
    // Checked before the terminal is looked up, so a misspelled method is reported as unknown and
    // not as a missing or wrong "terminal" parameter.
    if (std::find(kTerminalMethods.begin(), kTerminalMethods.end(), method) == kTerminalMethods.end()) {
        throw CoreFailure("unknown-method", "unknown method \"" + method + "\"");
    }
    Terminal& terminal = findTerminal(params);
    if (method == "terminal.get") return terminal.record();
    if (method == "terminal.write") {
        std::optional<std::string> text = optionalString(params, "text");
        const Json* encoded = member(params, "base64");
        // The two sides are equal when both parameters are given or neither is. An empty "text"
        // counts as given and writes 0 bytes.
        if (text.has_value() == (encoded != nullptr)) badRequest("give exactly one of \"text\" and \"base64\"");
        if (encoded) {
            // A value that is not a string and a string that does not decode both end up as
            // nullopt and share one message.
            auto bytes = encoded->asString() ? base::base64Decode(*encoded->asString()) : std::nullopt;
            if (!bytes) badRequest("\"base64\" must be a base64 string");
            text = std::string(bytes->begin(), bytes->end());
        }
        terminal.queueInput(*text);
        // The count is in bytes after decoding, so "é" sent as text counts as 2.
        return Json::object({{"written", text->size()}});
    }
    if (method == "terminal.keys") {
        const Json* names = member(params, "keys");
        if (!names || !names->asArray()) badRequest("\"keys\" must be an array of key names");
        std::vector<Key> keys;
        // All names are decoded before the first key is pressed, so one unknown name means that
        // none of the keys reaches the program.
        for (const Json& name : *names->asArray()) {
            std::optional<Key> key = name.asString() ? parseKeyName(*name.asString()) : std::nullopt;
            if (!key) badRequest("unknown key " + jsonLine(name));
            keys.push_back(*key);
        }
        terminal.pressKeys(keys);
        return Json::object({{"pressed", keys.size()}});
    }
    if (method == "terminal.resize") {
        int rows = sizeValue(params, "rows", kMaxRows, std::nullopt);
        int cols = sizeValue(params, "cols", kMaxCols, std::nullopt);
        terminal.resize(rows, cols);
        return Json::object({{"rows", rows}, {"cols", cols}});
    }
    const Json* styledFlag = member(params, "styled");
    // Only the JSON value true turns styles on; a number or a string is taken as false and raises
    // no error.
    const bool styled = styledFlag && styledFlag->asBool() && *styledFlag->asBool();
    if (method == "terminal.screen") return screenOf(terminal, styled);
    if (method == "terminal.output") {
        // The screen is read before the connection is added to the output, so the reply shows the
        // state that later output continues from.
        Json screen = screenOf(terminal, styled);
        // With no output descriptor there is nothing to follow, so the client gets the last screen
        // marked "closed" and is not subscribed.
        if (terminal.outputFd() >= 0) {
            connection.outputs.insert(terminal.address());
        } else {
            screen.asObject()->push_back({"closed", true});
        }
        return screen;
    }
    if (method == "terminal.set") return setTerminal(terminal, params);
    if (method == "terminal.respawn") return respawnTerminal(terminal);
    // Reached for "terminal.kill", the one name in kTerminalMethods without a branch above. A
    // method added to that list needs its own branch before this line, or it would remove the
    // terminal.
    return killTerminal(terminal);
}

// Checks the parameters first, then launches, and registers the terminal last. A failure up to and
// including the launch leaves terminals_ and nextTerminal_ as they were, and the unique_ptr
// disposes of the new object.
Json CoreServer::startTerminal(const Json& params) {
    TerminalOptions options;
    const Json* argv = member(params, "argv");
    if (!argv || !argv->asArray() || argv->asArray()->empty()) badRequest("\"argv\" must be a non-empty array of strings");
    for (const Json& word : *argv->asArray()) options.argv.push_back(plainString(word, "each word of \"argv\""));

    std::optional<std::string> name = optionalString(params, "name");
    if (name) {
        checkName(*name);
        if (terminalNamed(*name)) throw CoreFailure("exists", "a terminal named \"" + *name + "\" already exists");
    }
    if (std::optional<std::string> cwd = optionalString(params, "cwd")) {
        if (cwd->empty() || cwd->front() != '/') badRequest("\"cwd\" must be an absolute path");
        if (!isFolder(*cwd)) badRequest("the folder " + *cwd + " does not exist");
        options.cwd = *cwd;
    } else {
        std::string home;
        // The loop does not stop at a match, so the last "HOME=" entry wins. The folder falls back
        // to "/" when that value is missing, relative or not an existing folder.
        for (const std::string& entry : environment_) {
            if (entry.starts_with("HOME=")) home = entry.substr(5);
        }
        options.cwd = !home.empty() && home.front() == '/' && isFolder(home) ? home : "/";
    }
    if (const Json* environment = member(params, "env")) {
        options.environment = stringMap(*environment, "\"env\"");
        for (const auto& [variable, value] : options.environment) {
            // The entries have the form "NAME=value", so a "=" inside the name would move the
            // border between name and value: the name "A=B" with the value "c" would read as A set
            // to "B=c".
            if (variable.empty() || variable.find('=') != std::string::npos) {
                badRequest("\"" + variable + "\" is not a name of an environment variable");
            }
        }
    }
    options.rows = sizeValue(params, "rows", kMaxRows, 24);
    options.cols = sizeValue(params, "cols", kMaxCols, 80);
    if (const Json* labels = member(params, "labels")) options.labels = stringMap(*labels, "\"labels\"");
    options.agent = optionalString(params, "agent");
    if (const Json* status = member(params, "status")) options.status = checkStatus(*status);
    options.title = optionalString(params, "title");

    // The number is taken only once the program runs.
    std::uint64_t number = nextTerminal_;
    if (name) {
        options.name = *name;
    } else {
        options.name = "term-" + std::to_string(number);
        // A client may already have given this name to another terminal. If number is 3 and
        // "term-3" is taken, the loop tries "term-3-2", then "term-3-3", until a name is free.
        for (int suffix = 2; terminalNamed(options.name); ++suffix) {
            options.name = "term-" + std::to_string(number) + "-" + std::to_string(suffix);
        }
    }
    // The address is made from the number alone, and numbers are not reused, so an address refers
    // to the same terminal for the life of the server.
    auto terminal = std::make_unique<Terminal>("@" + std::to_string(number), std::move(options), wallClockMs());
    terminal->launch(environment_);
    ++nextTerminal_;
    // Refers to the object on the heap, so it stays valid after the unique_ptr moves into
    // terminals_.
    Terminal& started = *terminal;
    terminals_.emplace(number, std::move(terminal));
    // The name is in use again. Taking it off the list also keeps it from being listed twice, and
    // filling two of the limited places, when this terminal is removed later.
    std::erase(removedNames_, started.name());

    Json record = started.record();
    emitEvent("created", &started, record);
    return record;
}

// Every parameter is checked before the first change, so a bad "labels" value does not leave a new
// status behind. The changes then follow in a fixed order, each with its own event.
Json CoreServer::setTerminal(Terminal& terminal, const Json& params) {
    const Json* statusValue = member(params, "status");
    std::optional<Json> status = statusValue ? std::optional<Json>(checkStatus(*statusValue)) : std::nullopt;
    std::optional<std::string> title = optionalString(params, "title");
    const Json* labelsValue = member(params, "labels");
    std::optional<std::map<std::string, std::string>> labels;
    if (labelsValue) labels = stringMap(*labelsValue, "\"labels\"");
    if (!status && !title && !labels) badRequest("give at least one of \"status\", \"title\" and \"labels\"");

    if (status) {
        std::int64_t at = wallClockMs();
        terminal.setStatus(*status, at);
        Json data = Json::object({{"status", *status}, {"status_ms", at}});
        if (auto process = terminal.foreground()) data.asObject()->push_back({"foreground", std::move(*process)});
        emitEvent("status", &terminal, std::move(data));
    }
    // A title equal to the current one causes no event, whereas a status or labels are announced
    // even when they are unchanged.
    if (title && title != terminal.title()) {
        terminal.setTitle(*title);
        emitEvent("title", &terminal, Json::object({{"title", *title}}));
    }
    if (labels) {
        // The JSON copy is made before the map is moved into the terminal, as the event still
        // needs the entries.
        Json object = Json::object();
        for (const auto& [key, value] : *labels) object.asObject()->push_back({key, value});
        terminal.setLabels(std::move(*labels));
        emitEvent("labels", &terminal, Json::object({{"labels", std::move(object)}}));
    }
    return terminal.record();
}

Json CoreServer::respawnTerminal(Terminal& terminal) {
    // Launching again is allowed only from the finished state. The Terminal object stays in
    // terminals_, so it keeps its number there.
    if (terminal.state() != TerminalState::finished) {
        throw CoreFailure("busy", "terminal \"" + terminal.name() + "\" has a program that still runs");
    }
    terminal.launch(environment_);
    Json record = terminal.record();
    emitEvent("restarted", &terminal, record);
    return record;
}

// `terminal` refers to an object owned by terminals_. The result, the events and the remembered
// name all read it, so they must come before the erase_if that destroys it; nothing may use the
// reference after that.
Json CoreServer::killTerminal(Terminal& terminal) {
    Json result = Json::object({{"address", terminal.address()}, {"name", terminal.name()}});
    // A program handed back by hangUp outlives its terminal: ending_ takes it over with a deadline
    // of kKillGrace from now on the steady clock.
    if (auto program = terminal.hangUp()) ending_.push_back(Ending{std::move(*program), steadyNow() + kKillGrace});
    emitOutput(terminal, {}, true);
    emitEvent("removed", &terminal, std::nullopt);
    removedNames_.push_back(terminal.name());
    // Drops the oldest name past the limit. A lookup by a name forgotten this way reports
    // "not-found" where it reported "gone" before.
    if (removedNames_.size() > kRemovedNamesKept) removedNames_.pop_front();
    std::erase_if(terminals_, [&](const auto& entry) { return entry.second.get() == &terminal; });
    return result;
}

Json CoreServer::screenOf(Terminal& terminal, bool styled) const {
    Screen& screen = terminal.screen();
    CursorPosition cursor = screen.cursor();
    Json result = Json::object({{"rows", screen.rows()},
                                {"cols", screen.cols()},
                                {"lines", stringArray(screen.lines())},
                                {"cursor", Json::object({{"row", cursor.row}, {"col", cursor.col}})}});
    if (styled) result.asObject()->push_back({"styled", styledRowsJson(screen.styledRows())});
    if (terminal.title()) result.asObject()->push_back({"title", *terminal.title()});
    return result;
}

Json CoreServer::snapshot() const {
    Json terminals = Json::array();
    for (const auto& [number, terminal] : terminals_) terminals.asArray()->push_back(terminal->record());
    return Json::object({{"terminals", std::move(terminals)}});
}

Terminal* CoreServer::terminalNamed(std::string_view name) {
    for (auto& [number, terminal] : terminals_) {
        if (terminal->name() == name) return terminal.get();
    }
    return nullptr;
}

Terminal& CoreServer::findTerminal(const Json& params) {
    std::string reference = requireString(params, "terminal");
    // checkName refuses names that begin with "@", so an address and a name cannot be confused.
    if (reference.starts_with('@')) {
        std::uint64_t number = 0;
        auto [end, error] = std::from_chars(reference.data() + 1, reference.data() + reference.size(), number);
        // Requiring the parse to stop at the end of the text refuses "@12x", and the error code
        // refuses a bare "@" or a number too large for 64 bits. These end in "not-found", as does
        // "@0".
        bool wellFormed = error == std::errc() && end == reference.data() + reference.size() && number > 0;
        if (wellFormed) {
            if (auto found = terminals_.find(number); found != terminals_.end()) return *found->second;
            // Numbers are given out in ascending order, so one below nextTerminal_ that is not in
            // the map belonged to a removed terminal. With nextTerminal_ at 5, a missing "@3" is
            // "gone" and "@7" is "not-found".
            if (number < nextTerminal_) throw CoreFailure("gone", "terminal " + reference + " was removed");
        }
        throw CoreFailure("not-found", "no terminal has the address " + reference);
    }
    // Live terminals are searched before the removed names, so a name in use again leads to its
    // new terminal.
    if (Terminal* terminal = terminalNamed(reference)) return *terminal;
    if (std::find(removedNames_.begin(), removedNames_.end(), reference) != removedNames_.end()) {
        throw CoreFailure("gone", "terminal \"" + reference + "\" was removed");
    }
    throw CoreFailure("not-found", "no terminal is named \"" + reference + "\"");
}

}  // namespace vexo::core

// Writing transcript records in the agent's own form.

#include "TranscriptWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Base/Dates.h"
#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonLines.h"
#include "Base/JsonWriter.h"
#include "Base/SecureRandom.h"
#include "Base/Sha256.h"
#include "Base/Uuid.h"

namespace vexo::fakeagent {

namespace {

// Builds the JSON records of a conversation and appends them to one file, a line each. A public
// append method, directly or through appendMessage(), starts a record with head(), which links it
// to the previous one, adds its own keys, turns it into a line with compact() and hands that to
// append(). After the write, last_ takes the new uuid. The constructor seeds last_ from the file
// through lastRecordUuid(), so a later process continues the chain; records that another writer
// adds afterwards do not enter this object's chain.
constexpr std::string_view kVersion = "2.0.0-fake";

// The first record of a conversation keeps the "parentUuid" key with a null value, rather than
// leaving the key out.
base::Json parent(const std::optional<std::string>& uuid) { return uuid ? base::Json(*uuid) : base::Json(); }

// Two records written within one millisecond get the same timestamp; the order of a conversation
// comes from the parent chain and the line order.
std::string now() { return base::formatISO8601(std::chrono::system_clock::now(), {.milliseconds = true}); }

// The keys every record of a conversation starts with, in the agent's order.
base::JsonObject head(const std::optional<std::string>& parentUuid, const TranscriptContext& context) {
    // Callers push their own keys behind these.
    return {{"parentUuid", parent(parentUuid)},
            {"isSidechain", false},
            {"userType", "external"},
            {"cwd", context.cwd},
            {"sessionId", context.sessionId},
            {"version", std::string(kVersion)},
            {"gitBranch", ""}};
}

// The newline is part of the returned line, so append() gets a complete record and the next one
// starts on a line of its own.
std::string compact(const base::JsonObject& record) {
    // The agent writes "/" unescaped; readers that scan raw bytes for paths rely on it.
    return *base::writeJson(base::Json(record), {.slash = base::JsonSlash::plain}) + "\n";
}

}  // namespace

// last_ is read through file_, which works because the header declares file_ before last_ and
// members are initialised in that order. A missing file leaves last_ empty; another read error
// leaves the constructor as an exception.
TranscriptWriter::TranscriptWriter(std::filesystem::path file, TranscriptContext context)
    : file_(std::move(file)), context_(std::move(context)), last_(lastRecordUuid(file_)) {}

// Builds its record itself instead of through appendMessage(), because a prompt carries a key
// beside the message and has a plain string as its content, not an array of blocks.
std::string TranscriptWriter::appendUser(const std::string& text) {
    std::string uuid = base::Uuid::random().toLowercaseString();
    base::JsonObject record = head(last_, context_);
    record.push_back({"type", "user"});
    record.push_back({"message", base::Json::object({{"role", "user"}, {"content", text}})});
    record.push_back({"uuid", uuid});
    record.push_back({"timestamp", now()});
    // Tool results are "user" records too, but come from appendMessage() without this key, so a
    // reader can tell a typed prompt from them.
    record.push_back({"promptSource", "typed"});
    append(compact(record));
    // Moves on only after the write: when append() throws, the next record still links to the last
    // one that was written.
    last_ = uuid;
    return uuid;
}

std::string TranscriptWriter::appendAssistant(const std::string& text) {
    std::string uuid = base::Uuid::random().toLowercaseString();
    base::JsonObject record = head(last_, context_);
    // The output count is the answer's length in bytes, not real tokens: "Echo: hello" gives 11.
    base::Json usage = base::Json::object({{"input_tokens", 0},
                                           {"cache_creation_input_tokens", 0},
                                           {"cache_read_input_tokens", 0},
                                           {"output_tokens", static_cast<std::int64_t>(text.size())}});
    // The message has an id of its own beside the record's uuid: "msg_" and 24 hex digits from 12
    // random bytes.
    record.push_back({"message", base::Json::object({{"id", "msg_" + base::hexLower(base::secureRandomBytes(12))},
                                                     {"type", "message"},
                                                     {"role", "assistant"},
                                                     {"model", context_.model},
                                                     {"content", base::Json::array({base::Json::object(
                                                                     {{"type", "text"}, {"text", text}})})},
                                                     {"stop_reason", "end_turn"},
                                                     {"stop_sequence", nullptr},
                                                     {"usage", usage}})});
    record.push_back({"type", "assistant"});
    record.push_back({"uuid", uuid});
    record.push_back({"timestamp", now()});
    append(compact(record));
    last_ = uuid;
    return uuid;
}

// The caller chooses callId and must pass the same one to appendToolResult(), since that id is
// what ties the result to the call.
std::string TranscriptWriter::appendToolUse(const std::string& callId, const std::string& name,
                                            const base::Json& input) {
    base::Json use = base::Json::object({{"type", "tool_use"}, {"id", callId}, {"name", name}, {"input", input}});
    return appendMessage("assistant", base::Json::object({{"id", "msg_" + base::hexLower(base::secureRandomBytes(12))},
                                                          {"type", "message"},
                                                          {"role", "assistant"},
                                                          {"model", context_.model},
                                                          {"content", base::Json::array({use})},
                                                          {"stop_reason", "tool_use"},
                                                          {"stop_sequence", nullptr}}));
}

// The result is a "user" record whose content is a block array; a failed or refused call differs
// by is_error and the text.
std::string TranscriptWriter::appendToolResult(const std::string& callId, const std::string& text, bool isError) {
    base::Json result = base::Json::object(
        {{"type", "tool_result"}, {"tool_use_id", callId}, {"content", text}, {"is_error", isError}});
    return appendMessage("user", base::Json::object({{"role", "user"}, {"content", base::Json::array({result})}}));
}

// The type is written beside the message and not compared with the "role" inside it, so the caller
// has to make the two agree.
std::string TranscriptWriter::appendMessage(const std::string& type, base::Json message) {
    std::string uuid = base::Uuid::random().toLowercaseString();
    base::JsonObject record = head(last_, context_);
    record.push_back({"type", type});
    record.push_back({"message", std::move(message)});
    record.push_back({"uuid", uuid});
    record.push_back({"timestamp", now()});
    append(compact(record));
    last_ = uuid;
    return uuid;
}

// Opens and closes the file for each record, so no descriptor is held between turns.
void TranscriptWriter::append(const std::string& line) {
    // Does nothing when the folder exists.
    std::filesystem::create_directories(file_.parent_path());
    int fd;
    // O_APPEND puts the data at the current end of the file even when someone else has added to
    // it. The mode 0600 counts only when this call creates the file.
    do fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw base::FileError("append to", file_, errno);
    // One write per record, so a reader never sees half of a line from a second writer.
    std::size_t written = 0;
    // A short write goes on from the first byte not yet written, and an interrupted one is
    // repeated.
    while (written < line.size()) {
        ssize_t put = ::write(fd, line.data() + written, line.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            // Saved first, because close() may overwrite errno.
            int error = errno;
            ::close(fd);
            throw base::FileError("append to", file_, error);
        }
        written += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

std::optional<std::string> lastRecordUuid(const std::filesystem::path& file) {
    std::string text;
    try {
        text = base::readTextFile(file);
    } catch (const base::FileError& error) {
        // Only a missing file means a new conversation. Other errors go on to the caller, so an
        // unreadable transcript does not look like an empty one and start a second chain.
        if (error.code().value() == ENOENT) return std::nullopt;
        throw;
    }
    std::optional<std::string> last;
    base::JsonLineReader lines(text);
    while (lines.next()) {
        // A line that does not parse, or has no string "uuid", is passed over and the uuid found
        // before it stays.
        std::optional<base::Json> record = lines.tryParse();
        const base::Json* uuid = record ? record->find("uuid") : nullptr;
        if (uuid && uuid->asString()) last = *uuid->asString();
    }
    return last;
}

}  // namespace vexo::fakeagent

// Codex rollout records into log entries: prompts, replies, reasoning, tool calls and their
// results, interruptions, model and working folder.

#include "Transcripts/CodexParser.h"

#include "Transcripts/Lines.h"
#include "Transcripts/Log.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Base/Regex.h"
#include "Base/Uuid.h"

namespace vexo::transcripts {

namespace {

// Each record becomes a change to a Log: feed picks a branch by the record's type and its
// payload's type, and a record that fits no branch changes nothing. Tool calls are appended under
// their call id, and an output record passes its own call id to log.finish to be joined to its
// call. The one-line text of a call comes from summary, which reads parsed arguments for some
// tools and raw text for others. The working folder is taken from the log at that moment, so the
// record that sets it has to be fed before the calls whose paths depend on it.
const std::string* codexString(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    return value ? value->asString() : nullptr;
}

// One shared object that lives as long as the program, so feed can bind a reference to it in place
// of an absent payload or absent arguments.
const base::Json& emptyCodexObject() {
    static const base::Json empty = base::Json::object();
    return empty;
}

// The arguments text of a function call as a JSON object; nothing when it is no JSON object.
std::optional<base::Json> codexArguments(const std::string& text) {
    // Each thread keeps its own parser between calls, so parses on different threads never share
    // its state.
    thread_local base::JsonParser parser;
    try {
        base::Json parsed = parser.parse(text);
        // Valid JSON that is not an object, such as [1] or "x", also ends up as nothing.
        if (parsed.asObject()) return parsed;
    } catch (const base::JsonError&) {
        // Not JSON: the call shows its raw text.
    }
    return std::nullopt;
}

const base::Regex& execCommands() {
    // Group 1 is the text between the quotes with its escapes left as written; \\. consumes an
    // escaped quote, so that quote does not end the command. The key must stand bare: cmd: "ls
    // -la" matches and gives ls -la, while a quoted "cmd": does not.
    static const base::Regex pattern(R"re(cmd:\s*"((?:[^"\\]|\\.)*)")re");
    return pattern;
}

// `Lines.firstLine` of the first group of every match, in order.
std::vector<std::string> codexMatches(const base::Regex& pattern, std::string_view text) {
    std::vector<std::string> found;
    try {
        for (const base::RegexMatch& match : pattern.allMatches(text)) found.push_back(Lines::firstLine(match.group(1), 60));
    } catch (const base::RegexError&) {
        // Over the time limit: no commands are named.
    }
    return found;
}

// The default summary: the first argument in key order that is a non-empty string and no encrypted
// Fernet token, else the raw text.
std::string codexDefaultSummary(const base::Json& arguments, const std::optional<std::string>& raw) {
    const std::string* first = nullptr;
    const std::string* firstKey = nullptr;
    if (const base::JsonObject* members = arguments.asObject()) {
        for (const base::JsonMember& member : *members) {
            const std::string* text = member.value.asString();
            // Keeping the smallest key makes the choice independent of the order in the record:
            // for {"path":"a.txt","mode":"r"} the result is r, because mode sorts before path.
            if (!text || text->empty() || text->starts_with("gAAAA") || (firstKey && member.key >= *firstKey)) continue;
            // Comparing addresses accepts only the member that find returns for this key, so the
            // summary agrees with other lookups of the same key.
            if (arguments.find(member.key) != &member.value) continue;  // a repeated key counts once
            first = text;
            firstKey = &member.key;
        }
    }
    if (first) return Lines::firstLine(*first, 120);
    return Lines::firstLine(raw ? *raw : std::string(), 120);
}

}  // namespace

std::unique_ptr<TranscriptParser> CodexParser::clone() const { return std::make_unique<CodexParser>(*this); }

// Every read tolerates a missing or wrongly typed value: it yields null, and the branch then skips
// the entry or uses a fallback. Entry ids come from the item, payload or call where the branch has
// one, else from the record's ordinal, else from a random id.
void CodexParser::feed(const base::Json& record, Log& log) {
    if (!record.asObject()) return;
    std::optional<base::Date> at = Lines::date(record.find("timestamp"));
    const base::Json* given = record.find("payload");
    // Both choices are lvalues, so the reference binds without copying a possibly large payload.
    // With the empty object every lookup finds nothing and the payload type stays empty.
    const base::Json& payload = given && given->asObject() ? *given : emptyCodexObject();
    std::optional<std::string> ordinal;
    if (const base::Json* number = record.find("ordinal")) {
        // The signed form is tried first; the unsigned one covers values above the signed 64-bit
        // maximum. If neither fits, the ordinal stays unset and id() makes a random one.
        if (std::optional<std::int64_t> value = number->asInt64()) ordinal = std::to_string(*value);
        else if (std::optional<std::uint64_t> large = number->asUInt64()) ordinal = std::to_string(*large);
    }
    // The record's id: its ordinal, else a random id made once when needed.
    auto id = [&]() -> const std::string& {
        // Stored so that repeated calls for one record agree. Feeding the same record again
        // without an ordinal gives a different id.
        if (!ordinal) ordinal = base::Uuid::random().toString();
        return *ordinal;
    };
    auto idOr = [&](const std::string* own) { return own ? *own : id(); };
    const std::string* kind = codexString(record, "type");
    if (!kind) return;
    const std::string* payloadType = codexString(payload, "type");
    // A view into the record's own string, usable only while the record lives.
    std::string_view ptype = payloadType ? std::string_view(*payloadType) : std::string_view();

    if (*kind == "session_meta") {
        if (const std::string* cwd = codexString(payload, "cwd")) log.setCwd(*cwd);
    } else if (*kind == "turn_context") {
        if (const std::string* model = codexString(payload, "model")) log.setModel(*model);
        if (const std::string* cwd = codexString(payload, "cwd")) log.setCwd(*cwd);
    } else if (*kind == "event_msg" && ptype == "item_completed") {
        const base::Json* item = payload.find("item");
        if (!item || !item->asObject()) return;
        const std::string* itemType = codexString(*item, "type");
        if (!itemType || *itemType != "UserMessage") return;
        std::vector<std::string> texts;
        std::vector<Picture> pictures;
        const base::Json* content = item->find("content");
        if (const base::JsonArray* parts = content ? content->asArray() : nullptr) {
            for (const base::Json& part : *parts) {
                if (!part.asObject()) continue;
                // A part with a text string counts as text whatever its type says, so pictures are
                // sought only in parts without one.
                if (const std::string* text = codexString(part, "text")) {
                    texts.push_back(*text);
                    continue;
                }
                const std::string* partType = codexString(part, "type");
                // A substring test, so a type such as input_image qualifies; it is case-sensitive.
                if (!partType || partType->find("image") == std::string::npos) continue;
                std::optional<Picture> picture;
                // The picture may sit under any key: the first string member that
                // Picture::fromDataURL accepts is taken.
                for (const base::JsonMember& member : *part.asObject()) {
                    const std::string* url = member.value.asString();
                    if (url && (picture = Picture::fromDataURL(*url))) break;
                }
                // An image part with no usable data URL still adds an empty Picture, so the entry
                // holds one picture for each image part.
                pictures.push_back(picture ? std::move(*picture) : Picture());
            }
        }
        std::string joined;
        // The separator goes only between texts: "a" and "b" become a, a blank line, then b.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) joined += "\n\n";
            joined += texts[i];
        }
        log.append(Entry{idOr(codexString(*item, "id")), Entry::User{std::move(joined), std::move(pictures)}, at});
    } else if (*kind == "event_msg" && ptype == "user_message") {
        if (const std::string* message = codexString(payload, "message")) log.append(Entry{id(), Entry::User{*message, {}}, at});
    } else if (*kind == "event_msg" && ptype == "turn_aborted") {
        log.append(Entry{id(), Entry::Event{"Interrupted"}, at});
    } else if (*kind == "response_item" && ptype == "message") {
        const std::string* role = codexString(payload, "role");
        std::string text = Lines::text(payload.find("content"));
        // Other roles are dropped here; prompts enter the log through the event_msg branches
        // instead.
        if (role && *role == "assistant" && !text.empty())
            log.append(Entry{idOr(codexString(payload, "id")), Entry::Assistant{std::move(text)}, at});
    } else if (*kind == "response_item" && ptype == "reasoning") {
        std::string text = Lines::text(payload.find("summary"));
        if (!text.empty()) log.append(Entry{idOr(codexString(payload, "id")), Entry::Thinking{std::move(text)}, at});
    } else if (*kind == "response_item" && ptype == "function_call") {
        const std::string* name = codexString(payload, "name");
        const std::string* text = codexString(payload, "arguments");
        // Arguments arrive as JSON text inside a string. If that text does not parse to an object,
        // the summary works from the raw text and the input shows the recorded value.
        std::optional<base::Json> parsed = text ? codexArguments(*text) : std::nullopt;
        std::optional<std::string> raw = text ? std::optional(*text) : std::nullopt;
        Tool tool{
            .name = name ? *name : "?",
            .summary = summary(name ? *name : "?", parsed ? *parsed : emptyCodexObject(), raw, log.cwd()),
            .input = parsed ? Lines::pretty(&*parsed) : Lines::pretty(payload.find("arguments")),
        };
        // The call id serves as the entry's id because the output record carries the same one.
        log.append(Entry{idOr(codexString(payload, "call_id")), std::move(tool), at});
    } else if (*kind == "response_item" && ptype == "custom_tool_call") {
        const std::string* name = codexString(payload, "name");
        const std::string* input = codexString(payload, "input");
        // Free text, not JSON, so summary gets an empty object and has to work from this text; a
        // missing input counts as empty.
        std::string text = input ? *input : std::string();
        Tool tool{
            .name = name ? *name : "?",
            .summary = summary(name ? *name : "?", emptyCodexObject(), text, log.cwd()),
            .input = Log::cut(text),
        };
        log.append(Entry{idOr(codexString(payload, "call_id")), std::move(tool), at});
    } else if (*kind == "response_item" && (ptype == "function_call_output" || ptype == "custom_tool_call_output")) {
        const std::string* call = codexString(payload, "call_id");
        if (!call) return;
        const base::Json* output = payload.find("output");
        if (output && output->asObject()) {
            const base::Json* success = output->find("success");
            // Only an explicit success of false marks the call as failed; a missing or non-boolean
            // success counts as no failure.
            std::optional<bool> succeeded = success ? success->asBool() : std::nullopt;
            log.finish(*call, Lines::text(output->find("content")), succeeded ? !*succeeded : false);
        } else {
            log.finish(*call, Lines::text(output), false);
        }
    }
}

// Tools are told apart by exact name, and any other name gets the default summary. The raw text
// matters for apply_patch and exec, whose details are searched for in it.
std::string CodexParser::summary(std::string_view name, const base::Json& arguments, const std::optional<std::string>& raw,
                                 const std::optional<std::string>& cwd) {
    if (name == "exec_command") {
        const std::string* command = codexString(arguments, "cmd");
        return command ? Lines::firstLine(*command) : std::string();
    }
    if (name == "shell" || name == "local_shell") {
        const base::Json* command = arguments.find("command");
        const base::JsonArray* words = command ? command->asArray() : nullptr;
        // Starts true for any array, so an empty one passes the check and gives an empty summary.
        // For ["bash","-lc","ls src"] the last word, ls src, is summarised; one non-string word
        // sends the call to the default.
        bool allStrings = words != nullptr;
        if (words)
            for (const base::Json& word : *words) allStrings = allStrings && word.asString();
        if (allStrings) return words->empty() ? std::string() : Lines::firstLine(*words->back().asString());
        return codexDefaultSummary(arguments, raw);
    }
    if (name == "apply_patch") {
        static constexpr std::string_view headers[] = {"*** Update File: ", "*** Add File: ", "*** Delete File: "};
        std::string files;
        std::string_view text = raw ? std::string_view(*raw) : std::string_view();
        // Walks the patch line by line; a last line without a line feed ends at the text's size,
        // and start then passes it and stops the loop. A header counts only at the very start of a
        // line, and a patch with none gives an empty summary.
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            start = end + 1;
            for (std::string_view header : headers) {
                if (!line.starts_with(header)) continue;
                if (!files.empty()) files += ", ";
                files += Lines::shortPath(line.substr(header.size()), cwd);
                break;
            }
        }
        return files;
    }
    if (name == "exec") {
        std::vector<std::string> commands = codexMatches(execCommands(), raw ? *raw : std::string());
        if (commands.empty()) return codexDefaultSummary(arguments, raw);
        std::string joined;
        // At most three commands are shown, parted by a middle dot; with four or more, an ellipsis
        // follows the third.
        for (std::size_t i = 0; i < commands.size() && i < 3; ++i) {
            if (i > 0) joined += " \xC2\xB7 ";
            joined += commands[i];
        }
        if (commands.size() > 3) joined += " \xE2\x80\xA6";
        return joined;
    }
    return codexDefaultSummary(arguments, raw);
}

}  // namespace vexo::transcripts

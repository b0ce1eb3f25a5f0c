// Claude Code records into log entries: prompts, replies, reasoning, tool calls and their results,
// notices, model, working folder and title.

#include "Transcripts/ClaudeParser.h"

#include "Transcripts/Lines.h"
#include "Transcripts/Log.h"

#include "Base/Base64.h"
#include "Base/Json.h"
#include "Base/Regex.h"
#include "Base/TextCase.h"
#include "Base/Uuid.h"

namespace vexo::transcripts {

namespace {

// Prompts unwrap into their parts this deep at most: a block nested in a block is unwrapped again,
// and a text made of thousands of nested blocks must not exhaust the stack.
constexpr std::size_t deepestUnwrap = 16;

// The pointer leads into the object, so it is good only while the record lives. A missing key and
// a value that is no string both give null, and callers need no separate type check.
const std::string* claudeString(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    return value ? value->asString() : nullptr;
}

// A missing key and a value that is no boolean both read as false, so a flag has to be set
// outright to count.
bool claudeFlag(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    return value && value->asBool().value_or(false);
}

// The list when every element is an object; nothing otherwise.
const base::JsonArray* claudeBlocks(const base::Json* value) {
    // Null is accepted so that callers can pass the result of find straight in. An empty list
    // comes back as a list, not as null.
    const base::JsonArray* list = value ? value->asArray() : nullptr;
    if (!list) return nullptr;
    // One element of another kind rejects the whole list, which lets the loops over the blocks
    // call find on each without checking it again.
    for (const base::Json& element : *list)
        if (!element.asObject()) return nullptr;
    return list;
}

// Matches the opening tag with whatever attributes it has and the closing tag, but not the text
// between them, so replacing the matches with nothing keeps the pasted text.
const base::Regex& pastedContentTags() {
    static const base::Regex pattern("</?pasted_content[^>]*>");
    return pattern;
}
// The group is lazy and ends at the first closing tag: "<mx a>one</mx><mx b>two</mx>" gives "one"
// and "two", where a greedy group would give a single match running across both. [\s\S] lets a
// block span several lines, which a dot would not.
const base::Regex& messageBlocks() {
    static const base::Regex pattern(R"(<mx [^>]*>([\s\S]*?)</mx>)");
    return pattern;
}
// One space after the placeholder goes with it, so "see [Image #1] here" becomes "see here"
// without a doubled space.
const base::Regex& picturePlaceholders() {
    static const base::Regex pattern(R"(\[Image #\d+\] ?)");
    return pattern;
}

}  // namespace

// The id that the entries of one record share. It is made only when asked for, and then kept, so
// that several blocks of a record without a "uuid" still get ids with the same stem. The given
// pointer leads into the record, so a RecordID must not outlive the feed call that built it.
struct ClaudeParser::RecordID {
    const std::string* given = nullptr;
    std::optional<std::string> made;

    // The record's "uuid", else a random id made once for the record.
    const std::string& text() {
        if (given) return *given;
        if (!made) made = base::Uuid::random().toString();
        return *made;
    }
};

TranscriptParser::~TranscriptParser() = default;

std::unique_ptr<TranscriptParser> ClaudeParser::clone() const { return std::make_unique<ClaudeParser>(*this); }

// Takes one record and passes it on by its "type"; a type not named here changes nothing beyond
// the working folder. Sidechain records are dropped before anything is read from them, so they
// cannot change the folder either.
void ClaudeParser::feed(const base::Json& record, Log& log) {
    if (!record.asObject() || claudeFlag(record, "isSidechain")) return;
    // Set before the record's blocks are read, because assistant() hands log.cwd() to summary() to
    // shorten the paths of this same record.
    if (const std::string* cwd = claudeString(record, "cwd")) log.setCwd(*cwd);
    std::optional<base::Date> at = Lines::date(record.find("timestamp"));
    RecordID id{claudeString(record, "uuid")};
    const std::string* type = claudeString(record, "type");
    if (!type) return;
    if (*type == "user") {
        user(record, id, at, log);
    } else if (*type == "assistant") {
        assistant(record, id, at, log);
    } else if (*type == "ai-title") {
        // A generated title replaces an earlier generated one, but not one from a "custom-title"
        // record: after custom "A", a generated "B" is ignored. It is still taken when the log has
        // no title at all.
        if (!log.title() || !userTitled_)
            if (const std::string* title = claudeString(record, "aiTitle")) log.setTitle(*title);
    } else if (*type == "custom-title") {
        if (const std::string* title = claudeString(record, "customTitle")) {
            log.setTitle(*title);
            userTitled_ = true;
        }
    } else if (*type == "attachment") {
        const base::Json* attachment = record.find("attachment");
        if (!attachment || !attachment->asObject()) return;
        const std::string* kind = claudeString(*attachment, "type");
        const std::string* text = claudeString(*attachment, "prompt");
        // Of the attachments only a queued command marked as a human turn is a prompt; it then
        // takes the same way through prompt() as a typed one. The record's own time is preferred
        // to the attachment's.
        if (!kind || *kind != "queued_command" || !claudeFlag(*attachment, "humanTurn") || !text) return;
        prompt(*text, {}, id.text(), at ? at : Lines::date(attachment->find("timestamp")), log);
    }
}

// The content is either one string or a list of blocks. From a list, tool results go to the calls
// they answer, while the texts and pictures are gathered into a single prompt.
void ClaudeParser::user(const base::Json& record, RecordID& id, std::optional<base::Date> at, Log& log) {
    const base::Json* message = record.find("message");
    if (!message || !message->asObject()) return;
    if (claudeFlag(record, "isCompactSummary")) {
        // Only the notice is logged; the summary's text is not shown as a prompt.
        log.append(Entry{id.text(), Entry::Event{"Earlier messages were compacted"}, at});
        return;
    }
    // Meta records are not left here, since their tool results still have to be read in the loop
    // below; only their prompts are held back.
    bool meta = claudeFlag(record, "isMeta");
    const base::Json* content = message->find("content");
    if (const std::string* text = content ? content->asString() : nullptr) {
        if (!meta) prompt(*text, {}, id.text(), at, log);
        return;
    }
    const base::JsonArray* blocks = claudeBlocks(content);
    if (!blocks) return;
    std::vector<std::string> texts;
    std::vector<Picture> pictures;
    for (const base::Json& block : *blocks) {
        const std::string* type = claudeString(block, "type");
        if (!type) continue;
        if (*type == "tool_result") {
            // Results complete their calls in meta records too.
            if (const std::string* call = claudeString(block, "tool_use_id"))
                log.finish(*call, Lines::text(block.find("content")), claudeFlag(block, "is_error"));
        } else if (*type == "text") {
            if (const std::string* text = claudeString(block, "text")) texts.push_back(*text);
        } else if (*type == "image") {
            const base::Json* source = block.find("source");
            const std::string* data = source ? claudeString(*source, "data") : nullptr;
            // A picture whose data is missing or does not decode is still added, so a message made
            // of nothing else is not mistaken for an empty one.
            pictures.push_back(Picture(data ? base::base64Decode(*data) : std::nullopt));
        }
    }
    if (meta || (texts.empty() && pictures.empty())) return;
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += "\n\n";
        joined += texts[i];
    }
    prompt(joined, std::move(pictures), id.text(), at, log);
}

// Gives nothing when the text is to be taken as it is, otherwise the texts inside it.
// "<pasted_content x><mx a>hi</mx></pasted_content>" first loses the outer tags, then yields the
// one part "hi". Blocks are looked for only when the text starts with one, and whatever stands
// between them is dropped, as are blank blocks.
std::optional<std::vector<std::string>> ClaudeParser::unwrap(std::string_view text) {
    std::string rest(base::trimWhitespace(text));
    bool pasted = rest.starts_with("<pasted_content");
    try {
        // When the search throws, rest is still the whole trimmed text and pasted stays true, so
        // the text itself comes back as the only part. prompt() recognises that case and does not
        // unwrap it again.
        if (pasted) rest = std::string(base::trimWhitespace(pastedContentTags().replaceAll(rest, "")));
        if (rest.starts_with("<mx ")) {
            std::vector<std::string> parts;
            for (const base::RegexMatch& match : messageBlocks().allMatches(rest)) {
                std::string_view part = base::trimWhitespace(match.group(1));
                if (!part.empty()) parts.emplace_back(part);
            }
            if (!parts.empty()) return parts;
        }
    } catch (const base::RegexError&) {
        // A search over its time limit: the text is taken as it is.
    }
    if (pasted) return std::vector<std::string>{std::move(rest)};
    return std::nullopt;
}

// Unwraps the text by calling itself on each part, then turns what is left into an event, a user
// entry or nothing. The depth counts the passes; at deepestUnwrap the text is taken as it stands.
void ClaudeParser::prompt(std::string_view text, std::vector<Picture> images, const std::string& id,
                          std::optional<base::Date> at, Log& log, std::size_t depth) {
    if (depth < deepestUnwrap) {
        if (std::optional<std::vector<std::string>> parts = unwrap(text)) {
            // A text that unwraps to itself (pasted-content tags that remove nothing) is an
            // ordinary prompt after this one pass.
            std::size_t next = parts->size() == 1 && (*parts)[0] == base::trimWhitespace(text) ? deepestUnwrap : depth + 1;
            // A single part keeps the record's id unchanged. Several parts get a suffix each, so
            // "r" becomes "r-0" and "r-1", and a nested split "r-0-1"; the pictures go with the
            // first part.
            if (parts->size() == 1) {
                prompt((*parts)[0], std::move(images), id, at, log, next);
                return;
            }
            for (std::size_t i = 0; i < parts->size(); ++i)
                prompt((*parts)[i], i == 0 ? std::move(images) : std::vector<Picture>{}, id + "-" + std::to_string(i), at, log,
                       next);
            return;
        }
    }
    std::string shown(text);
    // Placeholders are removed only where pictures accompany the text; without them the words may
    // be all there is to show.
    if (!images.empty()) {
        try {
            shown = picturePlaceholders().replaceAll(shown, "");
        } catch (const base::RegexError&) {
            // Over the time limit: the placeholders stay.
        }
    }
    shown = std::string(base::trimWhitespace(shown));
    // This longer prefix has to be tested before the shorter one below, which matches it too and
    // would log "Stopped" for it.
    if (shown.starts_with("[Request interrupted by user for tool use")) return;
    if (shown.starts_with("[Request interrupted")) {
        log.append(Entry{id, Entry::Event{"Stopped"}, at});
        return;
    }
    // A command arrives as tags:
    // "<command-name>/run</command-name><command-args>fast</command-args>" is logged as the event
    // "/run fast", and with empty arguments as "/run".
    if (shown.starts_with("<")) {
        std::optional<std::string> name = tag("command-name", shown);
        if (!name) return;  // an injected tag, not a command
        std::optional<std::string> args = tag("command-args", shown);
        log.append(Entry{id, Entry::Event{args ? *name + " " + *args : *name}, at});
        return;
    }
    // Pictures alone make a prompt, with an empty text.
    if (shown.empty() && images.empty()) return;
    log.append(Entry{id, Entry::User{std::move(shown), std::move(images)}, at});
}

// Finds the first opening tag written exactly so, without attributes, and reads up to the first
// closing tag after it. An unclosed tag and a blank inside both count as no tag.
std::optional<std::string> ClaudeParser::tag(std::string_view name, std::string_view text) {
    std::string open = "<" + std::string(name) + ">";
    std::string close = "</" + std::string(name) + ">";
    std::size_t start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    start += open.size();
    std::size_t end = text.find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view inside = base::trimWhitespace(text.substr(start, end - start));
    if (inside.empty()) return std::nullopt;
    return std::string(inside);
}

// Each text, thinking or tool block becomes an entry of its own, in the order of the list.
void ClaudeParser::assistant(const base::Json& record, RecordID& id, std::optional<base::Date> at, Log& log) {
    const base::Json* message = record.find("message");
    if (!message || !message->asObject()) return;
    const std::string* model = claudeString(*message, "model");
    bool synthetic = model && *model == "<synthetic>";
    // The "<synthetic>" marker names no model, so the one set earlier stays.
    if (model && !synthetic) log.setModel(*model);
    const base::JsonArray* blocks = claudeBlocks(message->find("content"));
    if (!blocks) return;
    for (std::size_t i = 0; i < blocks->size(); ++i) {
        const base::Json& block = (*blocks)[i];
        const std::string* type = claudeString(block, "type");
        if (!type) continue;
        // The number is the block's place in the whole list, skipped blocks included, so an
        // entry's id does not depend on which others were logged. Being a lambda, it makes no
        // random id for a call that brings its own.
        auto defaultID = [&] { return id.text() + "-" + std::to_string(i); };
        if (*type == "text") {
            const std::string* text = claudeString(block, "text");
            if (!text || text->empty() || (synthetic && *text == "No response requested.")) continue;
            log.append(Entry{defaultID(), Entry::Assistant{*text}, at});
        } else if (*type == "thinking") {
            const std::string* text = claudeString(block, "thinking");
            if (text && !text->empty()) log.append(Entry{defaultID(), Entry::Thinking{*text}, at});
        } else if (*type == "tool_use") {
            const std::string* name = claudeString(block, "name");
            // Static because input below may refer to it. A missing input, or one that is no
            // object, is treated as an object without members.
            static const base::Json emptyInput = base::Json::object();
            const base::Json* given = block.find("input");
            const base::Json& input = given && given->asObject() ? *given : emptyInput;
            const std::string* call = claudeString(block, "id");
            Tool tool{
                .name = name ? *name : "?",
                .summary = summary(name ? *name : "?", input, log.cwd()),
                .input = Lines::pretty(&input),
            };
            if (const std::string* path = claudeString(input, "file_path")) tool.path = *path;
            else if (const std::string* notebook = claudeString(input, "notebook_path")) tool.path = *notebook;
            if (const std::string* command = claudeString(input, "command")) tool.command = *command;
            // The call's own id becomes the entry's id: a later "tool_result" carries it as
            // "tool_use_id", and user() passes that to log.finish.
            log.append(Entry{call ? *call : defaultID(), std::move(tool), at});
        }
    }
}

// Picks the one value of a tool's input that best tells its calls apart, chosen by the tool's
// name. An empty string means there was nothing to show.
std::string ClaudeParser::summary(std::string_view name, const base::Json& input, const std::optional<std::string>& cwd) {
    // A key's value counts when it is a string of at least one character.
    auto value = [&](std::string_view key) -> const std::string* {
        const std::string* text = claudeString(input, key);
        return text && !text->empty() ? text : nullptr;
    };
    auto valueOr = [&](std::string_view key) {
        const std::string* text = value(key);
        return text ? *text : std::string();
    };
    if (name == "Bash") {
        if (const std::string* description = value("description")) return *description;
        const std::string* command = value("command");
        return command ? Lines::firstLine(*command) : std::string();
    }
    if (name == "Read" || name == "Write" || name == "Edit" || name == "MultiEdit" || name == "NotebookEdit") {
        const std::string* path = value("file_path");
        if (!path) path = value("notebook_path");
        return path ? Lines::shortPath(*path, cwd) : std::string();
    }
    // With both values the text reads "pattern in path"; with only one of them, that one stands
    // alone.
    if (name == "Grep") {
        const std::string* pattern = value("pattern");
        const std::string* path = value("path");
        std::string text = pattern ? *pattern : std::string();
        if (pattern && path) text += " in ";
        if (path) text += Lines::shortPath(*path, cwd);
        return text;
    }
    if (name == "Glob") return valueOr("pattern");
    if (name == "WebFetch") return valueOr("url");
    if (name == "WebSearch" || name == "ToolSearch") return valueOr("query");
    if (name == "Agent" || name == "Task") return valueOr("description");
    if (name == "Skill") return valueOr("skill");
    if (name == "TodoWrite") {
        const base::Json* todos = input.find("todos");
        const base::JsonArray* list = todos ? todos->asArray() : nullptr;
        return list ? std::to_string(list->size()) + " to-dos" : std::string();
    }
    // Any other tool: the first string value in key order.
    const base::JsonObject* members = input.asObject();
    if (!members) return {};
    const std::string* first = nullptr;
    const std::string* firstKey = nullptr;
    // The smallest key is searched for in one pass, whatever order the members stand in: {"b":
    // "x", "a": "y", "c": 5} gives "y". Empty strings and values of other kinds are passed over.
    for (const base::JsonMember& member : *members) {
        const std::string* text = member.value.asString();
        if (!text || text->empty() || (firstKey && member.key >= *firstKey)) continue;
        // A repeated key counts with its first value only.
        if (input.find(member.key) != &member.value) continue;
        first = text;
        firstKey = &member.key;
    }
    return first ? Lines::firstLine(*first, 120) : std::string();
}

}  // namespace vexo::transcripts

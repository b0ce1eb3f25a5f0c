// The transcript tail reader: messages from the end of a transcript, in growing windows.

#include "Recent.h"

#include "TextShaping.h"

#include "Base/JsonParser.h"

#include "Transcripts/LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace vexo::strands::Recent {

namespace {

// Collects the last messages of a transcript by reading ever larger windows from its end. For each
// window, messages calls read, which parses one line at a time and turns user records into text
// through prompt and tool calls into one line through toolLine. Each message goes to a callback
// that counts it and keeps only the newest ones. The search ends when a window holds enough
// messages or covers the whole file, or when the windows run out.
constexpr std::array<std::uint64_t, 4> windows{262144, 1 << 20, 4 << 20, 16 << 20};

using transcripts::LineReader;
static_assert(LineReader::padding >= base::kJsonPadding, "lines are parsed where the reader keeps them");
// The order is the precedence: an input with both "description" and "command" shows the command.
constexpr std::array<std::string_view, 9> detailKeys{"command", "file_path", "path",   "pattern", "url",
                                                     "query",   "description", "prompt", "text"};

bool isTrue(const base::Json& record, std::string_view key) {
    const base::Json* member = record.find(key);
    return member && member->asBool() == true;
}

// The person's own text on a "user" record. Pictures sent with it show as "[image]" in front of
// it, unless the text already marks them ("[Image #1]"); a prompt of pictures alone is just those.
std::optional<std::string> prompt(const base::Json& record) {
    // These records have the type "user" too, but they give no prompt.
    if (isTrue(record, "isMeta") || isTrue(record, "isCompactSummary")) return std::nullopt;
    const base::Json* message = record.find("message");
    const base::Json* content = message ? message->find("content") : nullptr;
    if (!content) return std::nullopt;
    const std::string* candidate = nullptr;
    bool hasText = false;
    std::size_t pictures = 0;
    if (const std::string* text = content->asString()) {
        candidate = text;
        hasText = true;
    } else if (const base::JsonArray* blocks = content->asArray()) {
        for (const base::Json& block : *blocks) {
            const base::Json* type = block.find("type");
            const std::string* kind = type ? type->asString() : nullptr;
            if (!kind) continue;
            if (*kind == "image") {
                ++pictures;
            } else if (*kind == "text" && !hasText) {
                // Only the first text block counts. The flag is set even when its text is missing
                // or no string, so a later block cannot take its place and the record gives no
                // prompt.
                hasText = true;
                const base::Json* text = block.find("text");
                candidate = text ? text->asString() : nullptr;
            }
        }
    }
    std::string_view trimmed = candidate ? text::trimmed(*candidate) : std::string_view();
    if (hasText && !candidate) return std::nullopt;
    // Text that opens with "<" hides the whole record, even when pictures came with it.
    if (!trimmed.empty() && trimmed.front() == '<') return std::nullopt;
    if (pictures == 0 || trimmed.find("[Image #") != std::string_view::npos) {
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    // Two pictures sent with "look" become "[image] [image] look".
    std::string shown;
    for (std::size_t i = 0; i < pictures; ++i) shown += i == 0 ? "[image]" : " [image]";
    if (!trimmed.empty()) shown.append(" ").append(trimmed);
    return shown;
}

// "Name: detail" for a tool call, the detail being the first line of its most telling input.
std::string toolLine(const base::Json& block) {
    const base::Json* nameValue = block.find("name");
    std::string name = nameValue && nameValue->asString() ? *nameValue->asString() : "Tool";
    const base::Json* input = block.find("input");
    if (input) {
        for (std::string_view key : detailKeys) {
            const base::Json* value = input->find(key);
            const std::string* text = value ? value->asString() : nullptr;
            // A key whose value is not a string is passed over, and the next one is tried.
            if (!text) continue;
            std::vector<std::string_view> pieces = text::lines(*text);
            std::string_view detail = pieces.empty() ? std::string_view(*text) : pieces.front();
            // The "command" input "ls", a line break and "pwd" of a tool named "Bash" gives "Bash:
            // ls". With no usable key the name stands alone.
            return name + ": " + std::string(text::prefix(detail, 160));
        }
    }
    return name;
}

// Calls `found` with the messages of the lines that begin in the bytes [from, to) of the file.
template <class Found>
void read(int fd, std::uint64_t from, std::uint64_t to, bool tools, Found found) {
    if (from >= to) return;
    base::JsonParser parser;
    // A window that starts inside the file most likely cuts into a line, so the reader skips that
    // first piece. The callback returns true on every path, so that one unusable line does not end
    // the reading.
    LineReader::read(fd, {.from = from, .to = to, .skipFirst = from != 0}, [&](const LineReader::Line& line) {
        std::optional<base::Json> record;
        try {
            record = parser.parse(line.text, LineReader::padding);
        } catch (const base::JsonError&) {
            // A line that is no valid JSON, such as one the agent has only half written, is
            // skipped.
            return true;
        }
        if (isTrue(*record, "isSidechain")) return true;
        const base::Json* type = record->find("type");
        if (!type || !type->asString()) return true;
        if (*type->asString() == "user") {
            if (std::optional<std::string> text = prompt(*record)) found(Message{Role::user, std::move(*text)});
        } else if (*type->asString() == "assistant") {
            const base::Json* message = record->find("message");
            const base::Json* content = message ? message->find("content") : nullptr;
            const base::JsonArray* blocks = content ? content->asArray() : nullptr;
            if (!blocks) return true;
            // One assistant record can give several messages, in the order of its blocks.
            for (const base::Json& block : *blocks) {
                const base::Json* blockType = block.find("type");
                const std::string* kind = blockType ? blockType->asString() : nullptr;
                if (!kind) continue;
                if (*kind == "text") {
                    const base::Json* textValue = block.find("text");
                    const std::string* blockText = textValue ? textValue->asString() : nullptr;
                    if (!blockText) continue;
                    std::string_view trimmed = text::trimmed(*blockText);
                    if (!trimmed.empty()) found(Message{Role::assistant, std::string(trimmed)});
                } else if (*kind == "tool_use" && tools) {
                    found(Message{Role::tool, toolLine(block)});
                }
            }
        }
        return true;
    });
}

}  // namespace

std::vector<Message> messages(const std::filesystem::path& path, std::size_t limit, bool tools) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) {
        ::close(fd);
        return {};
    }
    // The size is taken once, so all windows end at the same byte even if the agent appends
    // meanwhile.
    auto size = static_cast<std::uint64_t>(info.st_size);
    // Only the last `limit` messages of a window are kept; the others are only counted.
    std::deque<Message> latest;
    std::size_t count = 0;
    for (std::uint64_t window : windows) {
        // A larger window contains the smaller one before it, so the messages must be collected
        // from scratch or they would appear twice.
        latest.clear();
        count = 0;
        read(fd, size > window ? size - window : 0, size, tools, [&](Message message) {
            ++count;
            latest.push_back(std::move(message));
            // With a limit of 0 each message is dropped at once, and the count test below ends the
            // search after the first window.
            if (latest.size() > limit) latest.pop_front();
        });
        // For a 3 MiB file and a limit of 20, finding 5 messages in 256 KiB and 12 in 1 MiB leads
        // on to the 4 MiB window. That one covers the file, so its result stands even with fewer
        // than 20. The same holds after the last window of 16 MiB.
        if (size <= window || count >= limit) break;
    }
    ::close(fd);
    return {std::make_move_iterator(latest.begin()), std::make_move_iterator(latest.end())};
}

}  // namespace vexo::strands::Recent

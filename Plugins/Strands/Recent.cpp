// The transcript tail reader: messages from the end of a transcript, in growing windows.

#include "Recent.h"

#include "TextShaping.h"

#include "Base/JsonParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexo::strands::Recent {

namespace {

constexpr std::array<std::uint64_t, 4> windows{262144, 1 << 20, 4 << 20, 16 << 20};
constexpr std::size_t maxLine = 65536;
constexpr std::array<std::string_view, 9> detailKeys{"command", "file_path", "path",   "pattern", "url",
                                                     "query",   "description", "prompt", "text"};

bool isTrue(const base::Json& record, std::string_view key) {
    const base::Json* member = record.find(key);
    return member && member->asBool() == true;
}

// The person's own text on a "user" record.
std::optional<std::string> prompt(const base::Json& record) {
    if (isTrue(record, "isMeta") || isTrue(record, "isCompactSummary")) return std::nullopt;
    const base::Json* message = record.find("message");
    const base::Json* content = message ? message->find("content") : nullptr;
    if (!content) return std::nullopt;
    const std::string* candidate = nullptr;
    if (const std::string* text = content->asString()) {
        candidate = text;
    } else if (const base::JsonArray* blocks = content->asArray()) {
        for (const base::Json& block : *blocks) {
            const base::Json* type = block.find("type");
            if (type && type->asString() && *type->asString() == "text") {
                const base::Json* text = block.find("text");
                candidate = text ? text->asString() : nullptr;
                break;
            }
        }
    }
    if (!candidate) return std::nullopt;
    std::string_view trimmed = text::trimmed(*candidate);
    if (trimmed.empty() || trimmed.front() == '<') return std::nullopt;
    return std::string(trimmed);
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
            if (!text) continue;
            std::vector<std::string_view> pieces = text::lines(*text);
            std::string_view detail = pieces.empty() ? std::string_view(*text) : pieces.front();
            return name + ": " + std::string(text::prefix(detail, 160));
        }
    }
    return name;
}

// The messages of the bytes [from, to) of the file.
std::vector<Message> read(int fd, std::uint64_t from, std::uint64_t to, bool tools) {
    std::vector<Message> messages;
    if (from >= to) return messages;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(to - from) + base::kJsonPadding);
    bytes.resize(static_cast<std::size_t>(to - from));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(from + filled));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled == 0) return messages;
    bytes.resize(filled);

    std::vector<std::string_view> pieces;
    std::string_view text(bytes);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (from != 0 && !pieces.empty()) pieces.erase(pieces.begin());

    base::JsonParser parser;
    for (std::string_view piece : pieces) {
        if (piece.size() > maxLine) continue;
        std::optional<base::Json> record;
        try {
            std::size_t slack = bytes.capacity() - static_cast<std::size_t>(piece.data() + piece.size() - bytes.data());
            record = parser.parse(piece, slack);
        } catch (const base::JsonError&) {
            continue;
        }
        if (isTrue(*record, "isSidechain")) continue;
        const base::Json* type = record->find("type");
        if (!type || !type->asString()) continue;
        if (*type->asString() == "user") {
            if (std::optional<std::string> text = prompt(*record)) messages.push_back({Role::user, std::move(*text)});
        } else if (*type->asString() == "assistant") {
            const base::Json* message = record->find("message");
            const base::Json* content = message ? message->find("content") : nullptr;
            const base::JsonArray* blocks = content ? content->asArray() : nullptr;
            if (!blocks) continue;
            for (const base::Json& block : *blocks) {
                const base::Json* blockType = block.find("type");
                const std::string* kind = blockType ? blockType->asString() : nullptr;
                if (!kind) continue;
                if (*kind == "text") {
                    const base::Json* textValue = block.find("text");
                    const std::string* blockText = textValue ? textValue->asString() : nullptr;
                    if (!blockText) continue;
                    std::string_view trimmed = text::trimmed(*blockText);
                    if (!trimmed.empty()) messages.push_back({Role::assistant, std::string(trimmed)});
                } else if (*kind == "tool_use" && tools) {
                    messages.push_back({Role::tool, toolLine(block)});
                }
            }
        }
    }
    return messages;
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
    std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    std::vector<Message> found;
    for (std::uint64_t window : windows) {
        found = read(fd, size > window ? size - window : 0, size, tools);
        if (size <= window || found.size() >= limit) break;
    }
    ::close(fd);
    if (found.size() > limit) found.erase(found.begin(), found.end() - static_cast<std::ptrdiff_t>(limit));
    return found;
}

}  // namespace vexo::strands::Recent

#pragma once

// One transcript line as the details reader sees it: only the members the summary uses, decoded
// tolerantly. A missing, null or mistyped member is absent; the usage, a to-do item, a picture's
// source and a tool result's content part are strict, so one mistyped field loses the whole of
// them. Private to the transcript reader.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexo::base {
class Json;
}

namespace vexo::dossier {

// A value agents write as a JSON string or a number, kept as text ("42", "12.5").
struct Scalar {
    std::string text;
};

struct Line {
    struct Usage {
        std::optional<std::int64_t> input_tokens;
        std::optional<std::int64_t> cache_creation_input_tokens;
        std::optional<std::int64_t> cache_read_input_tokens;
        std::optional<std::int64_t> output_tokens;
    };

    struct Todo {
        std::optional<std::string> content;
        std::optional<std::string> status;
    };

    struct Input {
        std::optional<std::string> file_path;
        std::optional<std::string> notebook_path;
        std::optional<std::string> command;
        std::optional<std::string> subject;
        std::optional<Scalar> taskId;
        std::optional<std::string> status;
        std::optional<std::vector<Todo>> todos;
    };

    // A tool result's content as one text: a string as is, or the texts of its parts joined by
    // line feeds; absent when it is neither.
    struct ResultContent {
        std::optional<std::string> text;
    };

    struct ImageSource {
        std::optional<std::string> type;
        std::optional<std::string> media_type;
        std::optional<std::string> data;  // Base64, as stored
    };

    struct Block {
        std::optional<std::string> type;
        std::optional<std::string> text;
        std::optional<std::string> name;
        std::optional<std::string> id;
        std::optional<Input> input;
        std::optional<ResultContent> content;
        std::optional<std::string> tool_use_id;
        std::optional<ImageSource> source;
    };

    // A plain string, or an array of blocks.
    using Content = std::variant<std::string, std::vector<Block>>;

    struct Message {
        std::optional<std::string> id;
        std::optional<std::string> model;
        std::optional<Usage> usage;
        std::optional<Content> content;
    };

    std::optional<std::string> type;
    std::optional<std::string> uuid;
    std::optional<std::string> timestamp;
    std::optional<std::string> version;
    std::optional<std::string> gitBranch;
    std::optional<std::string> cwd;
    std::optional<bool> isSidechain;
    std::optional<bool> isMeta;
    std::optional<bool> isCompactSummary;
    std::optional<std::string> permissionMode;
    std::optional<std::string> prUrl;
    std::optional<std::string> prRepository;
    std::optional<Scalar> prNumber;
    std::optional<double> totalCostUSD;
    std::optional<std::int64_t> totalLinesAdded;
    std::optional<std::int64_t> totalLinesRemoved;
    std::optional<Message> message;

    // Nothing only when the value is not an object. Strings are moved out of `json`.
    static std::optional<Line> decode(base::Json& json);
};

}  // namespace vexo::dossier

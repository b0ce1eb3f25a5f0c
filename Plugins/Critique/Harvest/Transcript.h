#pragma once

// What a blocked Claude Code session waits for in its transcript: the last AskUserQuestion or
// ExitPlanMode call without a result, read from the file's last 512,000 bytes. Pure reads of the
// disk, main thread (the harvester's passes).

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexo::critique {

struct Transcript {
    struct QOption {
        std::string label;
        std::optional<std::string> description;
        std::optional<std::string> preview;
        friend bool operator==(const QOption&, const QOption&) = default;
    };
    struct Question {
        std::string question;
        std::optional<std::string> header;
        std::vector<QOption> options;
        friend bool operator==(const Question&, const Question&) = default;
    };
    struct Plan {
        std::string text;
        friend bool operator==(const Plan&, const Plan&) = default;
    };
    using Pending = std::variant<std::vector<Question>, Plan>;

    static constexpr std::size_t window = 512000;

    static std::optional<Pending> pending(const std::string& thread, const std::optional<std::string>& folder);
    // The folder as given, then with its links resolved, then every project folder.
    static std::optional<std::filesystem::path> url(const std::string& thread,
                                                    const std::optional<std::string>& folder);
    // The pending call among the text's lines (the parsing behind `pending`).
    static std::optional<Pending> pendingIn(std::string_view text);
};

}  // namespace vexo::critique

#pragma once

// The question an agent draws on its terminal screen, read from the screen's text: a permission
// request, a multiple-choice question, a plan approval, the folder-trust question or the warning
// before running with all permissions bypassed. `parse` turns a screen into a title, detail lines,
// an optional code block, an optional question and the numbered options with the highlighted one;
// `trustKeys` gives the keys that accept the folder-trust question; `tail` cuts a screen's last
// lines for display when no prompt can be read. The one reading of the prompt format for every
// plug-in. Pure functions, any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::transcripts {

struct ScreenPrompt {
    enum class Kind { permission, question, startup, other };

    struct Option {
        int number = 0;  // as drawn, one or two digits
        std::string label;
        std::optional<std::string> detail;
        bool selected = false;  // carries the highlight marker
        // The keys that choose this option, when the number alone does not (the bypass warning).
        std::optional<std::vector<std::string>> keys;

        int id() const { return number; }
        // Choosing it is followed by typed text.
        bool isFreeText() const;

        friend bool operator==(const Option&, const Option&) = default;
    };

    // An option line as drawn: its number, label and highlight.
    struct DrawnOption {
        int number = 0;
        std::string label;
        bool selected = false;

        friend bool operator==(const DrawnOption&, const DrawnOption&) = default;
    };

    Kind kind = Kind::other;
    std::string title;
    std::vector<std::string> detail;
    std::optional<std::string> code;
    std::optional<std::string> question;
    std::vector<Option> options;  // at least two
    bool amendable = false;       // the highlighted choice can be amended with the Tab key

    friend bool operator==(const ScreenPrompt&, const ScreenPrompt&) = default;

    // Claude Code's folder-trust question.
    static constexpr std::string_view trustQuestion = "Is this a project you created or one you trust";

    // The prompt drawn on the screen (the bypass warning first), or nothing.
    static std::optional<ScreenPrompt> parse(std::string_view screen);
    // The warning before running with all permissions bypassed, as a startup prompt whose options
    // carry the keys that choose them.
    static std::optional<ScreenPrompt> bypass(std::string_view screen);
    // The key names that accept the folder-trust question; nothing when the screen does not ask it.
    static std::optional<std::vector<std::string>> trustKeys(std::string_view screen);
    // The last `lines` lines of the screen that are neither empty nor rules, joined by line feeds.
    static std::string tail(std::string_view screen, std::size_t lines = 14);

    static std::optional<DrawnOption> option(std::string_view line);
    // A line of at least 10 box rule characters (─, ━, ▔), spaces and tabs around it aside.
    static bool isRule(std::string_view line);
    // A line of at least 10 dashes (╌, ┄, -), spaces and tabs around it aside.
    static bool isDashedRule(std::string_view line);
};

}  // namespace vexo::transcripts

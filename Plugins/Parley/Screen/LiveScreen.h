#pragma once

// The reply an agent is writing, cut out of its terminal screen (`LiveScreen`): the spinner's
// status, the reply's lines and whether its start is on screen; gluing successive screens of a
// long reply together, and turning the terminal's drawing of markdown back into markdown. Plain
// values and pure functions, any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::parley {

struct LiveScreen {
    std::optional<std::string> spinner;  // the spinner line after its glyph and space
    std::vector<std::string> lines;      // the reply being written, without its lead and indent
    bool startsHere = false;             // the reply's first line is on this screen
    int width = 0;                       // the longest horizontal rule

    bool thinking() const;

    // Nothing for a screen without the input box's two full-width rules.
    static std::optional<LiveScreen> parse(std::string_view screen);
    // The kept lines followed by a newer screen's lines, overlapping where the newer screen's first
    // three lines continue them; nothing when they do not fit together.
    static std::optional<std::vector<std::string>> merge(const std::vector<std::string>& old,
                                                         const std::vector<std::string>& next);
    static std::string markdown(const std::vector<std::string>& lines, int width);

    static bool isRule(std::string_view line);
    static bool isSpinner(std::string_view line);
    static int indent(std::string_view line);
    static bool isToolHeader(std::string_view line);
    static bool isGroupSummary(std::string_view line);

    friend bool operator==(const LiveScreen&, const LiveScreen&) = default;
};

}  // namespace vexo::parley

#pragma once

// Regular expressions in ICU syntax (look-behind, look-ahead, Unicode classes), compiled once and
// usable from any thread at the same time. Matches report UTF-8 byte offsets into the searched
// text. Every search runs under a time limit, so a pattern that backtracks without end fails with
// RegexError instead of hanging.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::base {

// A pattern that does not compile, a search over its time limit, or another engine failure.
class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RegexOptions {
    bool caseInsensitive = false;
    bool anchorsMatchLines = false;  // "^" and "$" match at every line start and end
    bool dotMatchesLineSeparators = false;
    // In the engine's steps; one step is on the order of a millisecond (100 steps took about
    // 18 ms on the development machine).
    std::int32_t timeLimit = 1000;
};

// Byte offsets [begin, end) into the searched text.
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// One match. Group 0 is the whole match; a group that took no part in the match has no span.
// The views it gives refer to the text that was searched, which must outlive them.
struct RegexMatch {
    std::string_view subject;
    std::vector<std::optional<TextSpan>> groups;

    TextSpan span() const { return *groups[0]; }
    std::string_view text() const { return group(0); }
    // The text of group `index`; empty when the group took no part or does not exist.
    std::string_view group(std::size_t index) const;
};

class Regex {
public:
    // Throws RegexError naming the pattern, the problem and its offset when it does not compile.
    explicit Regex(std::string_view pattern, RegexOptions options = {});

    const std::string& pattern() const { return pattern_; }

    // Searches anywhere in the text (anchors bind the match); all of these throw RegexError when
    // the search exceeds its time limit.
    bool search(std::string_view text) const;
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;

    // Replaces every match (or the first only) by the template, in which "$n" is the text of
    // group n (empty when it took no part) and a backslash takes the next character literally.
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;
    std::string replaceFirst(std::string_view text, std::string_view replacementTemplate) const;

private:
    struct Compiled;
    std::string replace(std::string_view text, std::string_view replacementTemplate, bool all) const;

    std::string pattern_;
    RegexOptions options_;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace vexo::base

// Regular expressions through ICU's regex engine over UTF-8 text.

#include "Base/Regex.h"

#include <unicode/regex.h>

#include "IcuSupport.h"

namespace vexo::base {

namespace {

using namespace icu_support;

// A matcher over one text: the UText must outlive the matcher's use, so both live here.
class Search {
public:
    // Creates the matcher without a text and then resets it to the UText, so match positions are
    // byte offsets into the caller's UTF-8. Pattern and text are only borrowed and must outlive
    // this object.
    Search(const icu::RegexPattern& pattern, std::string_view text, std::int32_t timeLimit)
        : text_(openUTF8(text)) {
        UErrorCode status = U_ZERO_ERROR;
        matcher_.reset(pattern.matcher(status));
        fail(status, "create a matcher");
        matcher_->reset(text_.get());
        matcher_->setTimeLimit(timeLimit, status);
        fail(status, "set the time limit");
    }

    // Moves on to the next match, which match() then reads, so match() may be called only after
    // this returned true. The time-out is tested before the general check to get its own message.
    bool find() {
        UErrorCode status = U_ZERO_ERROR;
        bool found = matcher_->find(status);
        if (status == U_REGEX_TIME_OUT) throw RegexError("The regular expression took too long to match");
        fail(status, "search the text");
        return found;
    }

    // Entry 0 is the whole match, so entries line up with group numbers. For "(a)|(b)" on "b",
    // entry 0 is 0 to 1, entry 1 has no span and entry 2 is 0 to 1.
    RegexMatch match(std::string_view subject) const {
        RegexMatch out{subject, {}};
        std::int32_t count = matcher_->groupCount();
        out.groups.reserve(static_cast<std::size_t>(count) + 1);
        for (std::int32_t group = 0; group <= count; ++group) {
            UErrorCode status = U_ZERO_ERROR;
            std::int64_t begin = matcher_->start64(group, status);
            std::int64_t end = matcher_->end64(group, status);
            fail(status, "read a match");
            // ICU gives -1 for a group that took no part; it stays without a span, unlike a group
            // that matched empty text.
            if (begin < 0) out.groups.emplace_back();
            else out.groups.push_back(TextSpan{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
        }
        return out;
    }

private:
    static void fail(UErrorCode status, const char* what) {
        if (U_FAILURE(status))
            throw RegexError(std::string("Cannot ") + what + " for a regular expression: " + u_errorName(status));
    }

    // Declared before the matcher and so destroyed after it, as the matcher refers to this UText.
    UTextPtr text_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

// Expands "$n" (as many digits as still name a group) and "\c" (c literally).
void appendReplacement(std::string& out, std::string_view replacementTemplate, const RegexMatch& match) {
    std::size_t groupCount = match.groups.size() - 1;
    for (std::size_t i = 0; i < replacementTemplate.size(); ++i) {
        char c = replacementTemplate[i];
        if (c == '\\') {
            // The escaped character skips the '$' test, so "\$1" gives a literal "$1". A backslash
            // at the very end is dropped.
            if (i + 1 < replacementTemplate.size()) out += replacementTemplate[++i];
            continue;
        }
        auto isDigit = [&](std::size_t at) {
            return at < replacementTemplate.size() && replacementTemplate[at] >= '0' && replacementTemplate[at] <= '9';
        };
        if (c != '$' || !isDigit(i + 1)) {
            out += c;
            continue;
        }
        // The first digit is taken even when no such group exists, and then adds nothing. Further
        // digits count only while the number still names a group: with 3 groups "$12" is group 1
        // followed by a literal "2", with 12 groups it is group 12.
        std::size_t group = static_cast<std::size_t>(replacementTemplate[++i] - '0');
        while (isDigit(i + 1)) {
            std::size_t longer = group * 10 + static_cast<std::size_t>(replacementTemplate[i + 1] - '0');
            if (longer > groupCount) break;
            group = longer;
            ++i;
        }
        out += match.group(group);
    }
}

}  // namespace

// Filled once by the constructor and only read afterwards; every search makes its own matcher from
// it.
struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

// Gives an empty view for an index out of range, a group that took no part and a group that
// matched nothing; `groups` tells these apart. The view points into the subject.
std::string_view RegexMatch::group(std::size_t index) const {
    if (index >= groups.size() || !groups[index]) return {};
    return subject.substr(groups[index]->begin, groups[index]->end - groups[index]->begin);
}

Regex::Regex(std::string_view pattern, RegexOptions options) : pattern_(pattern), options_(options) {
    std::uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.anchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern.reset(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), flags,
        where, status));
    if (U_FAILURE(status)) {
        throw RegexError("The regular expression \"" + pattern_ + "\" does not compile: " + u_errorName(status) +
                         " near character " + std::to_string(where.offset + 1));
    }
    // Reached only after a successful compile, so no Regex exists without a pattern.
    compiled_ = std::move(compiled);
}

bool Regex::search(std::string_view text) const {
    Search search(*compiled_->pattern, text, options_.timeLimit);
    return search.find();
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    Search search(*compiled_->pattern, text, options_.timeLimit);
    if (!search.find()) return std::nullopt;
    return search.match(text);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    Search search(*compiled_->pattern, text, options_.timeLimit);
    // Empty matches count too, and ICU steps forward after each, so the loop ends: "x*" on "ab"
    // matches at 0, 1 and 2.
    std::vector<RegexMatch> out;
    while (search.find()) out.push_back(search.match(text));
    return out;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    return replace(text, replacementTemplate, true);
}

std::string Regex::replaceFirst(std::string_view text, std::string_view replacementTemplate) const {
    return replace(text, replacementTemplate, false);
}

// Copies the text between matches and puts the expanded template in place of each match. Replacing
// "b" by "X" in "abcb" moves `copied` from 0 to 2 to 4 and gives "aXcX". Inserted text is not
// searched again, since matching runs on the original.
std::string Regex::replace(std::string_view text, std::string_view replacementTemplate, bool all) const {
    Search search(*compiled_->pattern, text, options_.timeLimit);
    std::string out;
    std::size_t copied = 0;
    while (search.find()) {
        RegexMatch match = search.match(text);
        out.append(text.substr(copied, match.span().begin - copied));
        appendReplacement(out, replacementTemplate, match);
        copied = match.span().end;
        if (!all) break;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace vexo::base

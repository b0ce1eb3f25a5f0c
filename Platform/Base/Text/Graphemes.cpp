// Grapheme clusters of UTF-8 text through ICU's character break iterator.

#include "Base/Graphemes.h"

#include <unicode/brkiter.h>

#include <optional>

#include "IcuSupport.h"

namespace vexo::base {

namespace {

using namespace icu_support;

// Creating a break iterator loads rules; each thread keeps one and only points it at new text.
icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        check(status, "create a character break iterator");
        return made;
    }();
    return *iterator;
}

// Calls `visit(begin, end)` for each character in order until it returns false.
template <typename Visit>
void forEachGrapheme(std::string_view utf8, Visit visit) {
    if (utf8.empty()) return;
    UTextPtr text = openUTF8(utf8);
    icu::BreakIterator& breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    breaks.setText(text.get(), status);
    check(status, "set the text of a break iterator");
    std::int32_t begin = breaks.first();
    for (std::int32_t end = breaks.next(); end != icu::BreakIterator::DONE; begin = end, end = breaks.next()) {
        if (!visit(static_cast<std::size_t>(begin), static_cast<std::size_t>(end))) break;
    }
}

// The end of the first `count` characters when the text's start is plain ASCII: every byte is a
// character there except a CR LF pair. Nothing when a non-ASCII byte comes first or follows the cut
// (a combining mark would join the last character).
std::optional<std::size_t> asciiPrefixEnd(std::string_view utf8, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < count && at < utf8.size(); ++seen) {
        if (static_cast<unsigned char>(utf8[at]) >= 0x80) return std::nullopt;
        at += utf8[at] == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n' ? 2 : 1;
    }
    if (at < utf8.size() && static_cast<unsigned char>(utf8[at]) >= 0x80) return std::nullopt;
    return at;
}

}  // namespace

std::size_t graphemeCount(std::string_view utf8) {
    if (std::optional<std::size_t> end = asciiPrefixEnd(utf8, utf8.size()); end && *end == utf8.size()) {
        std::size_t pairs = 0;
        for (std::size_t at = 0; at + 1 < utf8.size(); ++at)
            if (utf8[at] == '\r' && utf8[at + 1] == '\n') ++pairs;
        return utf8.size() - pairs;
    }
    std::size_t count = 0;
    forEachGrapheme(utf8, [&](std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string_view graphemePrefix(std::string_view utf8, std::size_t count) {
    if (count == 0) return utf8.substr(0, 0);
    if (count >= utf8.size()) return utf8;  // a text has no more characters than bytes
    if (std::optional<std::size_t> end = asciiPrefixEnd(utf8, count)) return utf8.substr(0, *end);
    std::size_t seen = 0;
    std::size_t cut = utf8.size();
    forEachGrapheme(utf8, [&](std::size_t, std::size_t end) {
        if (++seen < count) return true;
        cut = end;
        return false;
    });
    return utf8.substr(0, cut);
}

std::vector<std::string_view> graphemes(std::string_view utf8) {
    std::vector<std::string_view> out;
    forEachGrapheme(utf8, [&](std::size_t begin, std::size_t end) {
        out.push_back(utf8.substr(begin, end - begin));
        return true;
    });
    return out;
}

}  // namespace vexo::base

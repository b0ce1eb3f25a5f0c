// How an ask is presented and where a proof can be tried.

#include "Presentation.h"

#include "Base/CaseFolding.h"
#include "Base/Regex.h"
#include "Base/UserFolders.h"

#include <unistd.h>

#include <array>

namespace vexo::critique {

namespace {

// One code point of UTF-8 at `at`, and its length; a bad byte reads as itself, length 1.
char32_t presentationCodePoint(std::string_view text, std::size_t at, std::size_t& length) {
    auto byte = static_cast<unsigned char>(text[at]);
    // The high bits of the first byte give the length: 110 means 2, 1110 means 3, 11110 means 4. A
    // stray continuation byte (10) falls through to 1.
    std::size_t count = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is read as one byte, which keeps the loop below
    // inside the text.
    if (at + count > text.size()) count = 1;
    length = count;
    if (count == 1) return byte;
    // The mask drops the length bits, then each further byte adds six. For E2 80 93, 0x7F >> 3 is
    // 0x0F, which leaves 2; the steps give 0x80 and then 0x2013.
    char32_t value = byte & (0x7F >> count);
    for (std::size_t i = 1; i < count; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return value;
}

bool isSpaceSeparator(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Line breaks are left out on purpose of the caller's choice: `isWhitespaceOrNewline` adds them.
bool isWhitespace(char32_t c) { return c == '\t' || isSpaceSeparator(c); }

bool isWhitespaceOrNewline(char32_t c) {
    return isWhitespace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Trims whole code points from both ends. The result is a view into `text`, so it must not outlive
// it.
template <class Test>
std::string_view trimBy(std::string_view text, Test test) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 1;
        if (!test(presentationCodePoint(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over continuation bytes to the first byte of the last code point, since a
        // space such as U+3000 takes three bytes. The bound at `begin` keeps malformed text from
        // running past the front.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t length = 1;
        if (!test(presentationCodePoint(text, start, length))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool holdsWhiteSpace(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        if (isWhitespaceOrNewline(presentationCodePoint(text, at, length))) return true;
        at += length;
    }
    return false;
}

const std::array<base::Regex, 3>& recommendedMarks() {
    // Built once, on first use. In order they take a bracketed mark anywhere, one after a
    // separator at the end, and one before a separator at the start: "Use A (recommended)", "Use A
    // - recommended" and "Recommended: Use A" all leave "Use A".
    static const std::array<base::Regex, 3> marks{
        base::Regex(R"(\s*[\(\[]\s*recommended\s*[\)\]])", {.caseInsensitive = true}),
        base::Regex(R"(\s*[-–—:·,]\s*recommended\s*$)", {.caseInsensitive = true}),
        base::Regex(R"(^\s*recommended\s*[-–—:·,]\s*)", {.caseInsensitive = true}),
    };
    return marks;
}

constexpr std::array<std::string_view, 6> reservedInstanceNames{"Plugins", "PluginData", "State",
                                                                 "DevBuilds", "Caches", "Forks"};

}  // namespace

std::optional<std::string> nilIfBlank(std::string_view text) {
    if (trimBy(text, isWhitespaceOrNewline).empty()) return std::nullopt;
    return std::string(text);
}

// White space counts as text here: a single space is returned, where `nilIfBlank` gives nothing.
std::optional<std::string> nilIfEmpty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::string trimmed(std::string_view text) { return std::string(trimBy(text, isWhitespaceOrNewline)); }

std::pair<std::string, bool> cleanLabel(std::string_view label) {
    std::string text(label);
    bool found = false;
    // Every mark holds the word: a label without it (in any case) is left to no pattern, so the
    // cards of a long deck are shown without three pattern searches per option.
    if (base::containsCaseInsensitive(label, "recommended"))
        for (const base::Regex& mark : recommendedMarks()) {
            try {
                if (!mark.search(text)) continue;
                // Each pattern works on what the previous one left, so a label marked twice loses
                // both marks.
                text = mark.replaceAll(text, "");
                found = true;
            } catch (const base::RegexError&) {
                continue;  // a search over its limit leaves the label to the other patterns
            }
        }
    std::string_view cleaned = trimBy(text, isWhitespace);
    // A label that is nothing but a mark, such as "(recommended)", keeps its original text so the
    // option is not left nameless, yet still counts as marked.
    return {cleaned.empty() ? std::string(label) : std::string(cleaned), found};
}

// Works in three steps whose order matters: clean the options, settle the shared preview, then
// pick the layout. The layout looks at the previews that remain after the second step.
AskPresentation askPresentation(const Card& card) {
    AskPresentation presentation;
    bool recommendedSeen = false;
    for (const Option& option : card.body.options) {
        Option cleaned = option;
        auto [label, marked] = cleanLabel(option.label);
        cleaned.label = std::move(label);
        // Only the first recommended option keeps the flag, whether it came from the field or the
        // label: with options 2 and 3 both marked, just 2 stays recommended.
        cleaned.recommended = (option.recommended || marked) && !recommendedSeen;
        recommendedSeen = recommendedSeen || option.recommended || marked;
        cleaned.preview = option.preview ? nilIfBlank(*option.preview) : std::nullopt;
        presentation.options.push_back(std::move(cleaned));
    }

    // A preview on the card itself wins, and the options then keep their own.
    if (auto shared = card.body.preview ? nilIfBlank(*card.body.preview) : std::nullopt) {
        presentation.preview = std::move(shared);
    } else {
        Option* only = nullptr;
        int withPreview = 0;
        for (Option& option : presentation.options)
            if (option.preview) {
                ++withPreview;
                // The pointer stays valid because no option is added after the first loop.
                only = &option;
            }
        // A lone preview moves to the shared place under its option's name, for example "2 ·
        // Blue". With two or more, each stays with its option.
        if (withPreview == 1) {
            presentation.preview = std::move(only->preview);
            presentation.previewTitle = std::to_string(only->number) + " \u00B7 " + only->label;
            // A moved-from optional still holds a value, so without the reset the layout test
            // would count this preview.
            only->preview.reset();
        }
    }

    // Free-text options have no say in the layout.
    std::vector<const Option*> choosable;
    for (const Option& option : presentation.options)
        if (!option.freeText) choosable.push_back(&option);
    auto all = [&](auto test) {
        for (const Option* option : choosable)
            if (!test(*option)) return false;
        return true;
    };
    // Also true when nothing is choosable, which is why `chosen` tests for an empty list first.
    bool allImages = all([](const Option& o) { return o.image.has_value(); });
    auto chosen = [&] {
        if (choosable.empty()) return AskLayout::list;
        // Comes before the single-option test, so one option with an image is shown as an image
        // and not as a list.
        if (allImages) return AskLayout::images;
        if (choosable.size() == 1) return AskLayout::list;
        if (all([](const Option& o) { return o.preview.has_value(); })) return AskLayout::cards;
        return AskLayout::list;
    };
    // A stated list or cards layout is taken as it is. Stated images need an image on every
    // choosable option; otherwise the layout is derived as if none had been stated.
    std::optional<AskLayout> stated = card.body.layout;
    if (stated == AskLayout::list || stated == AskLayout::cards)
        presentation.layout = *stated;
    else if (stated == AskLayout::images && allImages)
        presentation.layout = AskLayout::images;
    else
        presentation.layout = chosen();
    return presentation;
}

bool TryTarget::validInstanceName(std::string_view name) {
    // The name becomes one folder in `instanceApp`. A slash would add levels, and the ban on a
    // leading dot also rules out "..", which would step out of the folder.
    if (name.empty() || name.find('/') != std::string_view::npos || name.starts_with('.')) return false;
    for (std::string_view reserved : reservedInstanceNames)
        if (name == reserved) return false;
    return true;
}

std::filesystem::path TryTarget::instanceApp(std::string_view name) {
    return base::dataHome() / "VEXO" / "dev" / std::string(name) / "VEXO Dev.app";
}

std::filesystem::path TryTarget::instanceProgram(std::string_view name) {
    return instanceApp(name) / "Contents" / "MacOS" / "VEXO";
}

bool TryTarget::instanceInstalled(std::string_view name) {
    // Checked before the name enters a path, since `instanceApp` accepts whatever it is given.
    if (!validInstanceName(name)) return false;
    std::error_code error;
    std::filesystem::path program = instanceProgram(name);
    // `access` alone would also accept a folder that may be searched, hence the test for a regular
    // file.
    return std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0;
}

std::optional<URL> TryTarget::webURL(std::string_view text) {
    std::string_view candidate = trimBy(text, isWhitespaceOrNewline);
    // White space at the ends has been trimmed, but inside the address it rejects the text instead
    // of being removed.
    if (candidate.empty() || holdsWhiteSpace(candidate)) return std::nullopt;
    // Catches the control characters that the white space test lets through, such as 0x01 and DEL.
    for (char c : candidate)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    URL url{std::string(candidate)};
    std::string scheme = url.scheme();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (url.host().empty()) return std::nullopt;
    return url;
}

std::vector<TryTarget> tryTargets(const Evidence& evidence) {
    std::vector<TryTarget> targets;
    // Instance and address are judged separately, so an instance that is not installed does not
    // hold back a usable address.
    if (evidence.tryInstance && !evidence.tryInstance->empty() &&
        TryTarget::validInstanceName(*evidence.tryInstance) && TryTarget::instanceInstalled(*evidence.tryInstance))
        targets.push_back({TryTarget::Instance{*evidence.tryInstance}});
    if (evidence.tryURL)
        if (auto url = TryTarget::webURL(*evidence.tryURL)) targets.push_back({TryTarget::Web{*url}});
    return targets;
}

}  // namespace vexo::critique

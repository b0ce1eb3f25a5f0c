// Preview names, slugs, the keys that tell artifacts apart, and what a published folder leaves out.

#include "Publisher/Publisher.h"

#include "Base/Sha256.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>

namespace vexo::exhibit {

namespace {

// Turns an artifact's name and thread into the preview name it is uploaded under, from its
// arguments alone. The slug is the common base: the plain name, the distinct name and the key all
// start from it, cut to different lengths or not at all. The distinct form adds a hash of the
// whole thread and key, since the shortened parts can be equal for different artifacts. The folder
// filter stands apart and compares path components as text.
constexpr std::size_t previewNameLength = 24;
// 15 characters, a dash and 8 hash digits come to 24, so a distinct name is no longer than a plain
// one can be.
constexpr std::size_t distinctNameLength = 15;
constexpr std::size_t threadPartLength = 6;

// The thread's part of a preview name.
std::string previewThreadPart(std::string_view thread) {
    if (thread == "workspace") return "ws";
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(thread.data(), static_cast<int32_t>(thread.size())));
    // The root locale keeps the result the same whatever the user's language; Turkish, for one,
    // lower-cases "I" differently.
    text.toLower(icu::Locale::getRoot());
    icu::UnicodeString kept;
    std::size_t count = 0;
    for (int32_t at = 0; at < text.length() && count < threadPartLength;) {
        // Steps by whole code points, so a surrogate pair is never split. "AB-12-cd-34" gives
        // "ab12cd".
        UChar32 scalar = text.char32At(at);
        at += U16_LENGTH(scalar);
        if (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_N_MASK)) {
            kept.append(scalar);
            ++count;
        }
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

}  // namespace

// "Q3 Report (final).html" becomes "q3-report-final-html": a run of other characters gives one
// dash, and none at the start or end.
std::string Publisher::slugify(std::string_view text, std::optional<std::size_t> max) {
    std::string slug;
    for (char c : text) {
        // Each round adds at most one character, so the limit is never passed; dropping a trailing
        // dash can leave fewer, as "ab cd" cut to 3 gives "ab".
        if (max && slug.size() >= *max) break;
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            slug.push_back(static_cast<char>(byte));
        } else if ((byte & 0xC0) == 0x80) {
            // The rest of a character already counted by its first byte.
        } else if (!slug.empty() && slug.back() != '-') {
            slug.push_back('-');
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}

std::string Publisher::previewName(std::string_view name, std::string_view thread) {
    std::string part = slugify(name, previewNameLength);
    if (part.empty()) part = "artifact";
    return part + "-" + previewThreadPart(thread);
}

std::string Publisher::artifactKey(std::string_view name) {
    std::string key = slugify(name, std::nullopt);
    // "My Page" and "my-page" share a key, while names without a slug stay apart by their full
    // text.
    return key.empty() ? std::string(name) : key;
}

std::string Publisher::distinctPreviewName(std::string_view name, std::string_view thread, std::string_view key) {
    std::string part = slugify(name, distinctNameLength);
    if (part.empty()) part = "artifact";
    // The line feed keeps the two parts apart: without it, "a" with "bc" and "ab" with "c" would
    // hash alike.
    std::string hashed = std::string(thread) + "\n" + std::string(key);
    return part + "-" + base::sha256Hex(hashed).substr(0, 8) + "-" + previewThreadPart(thread);
}

bool Publisher::isExcluded(std::string_view relative) {
    static constexpr std::array<std::string_view, 5> names{".git", ".env", ".npmrc", ".DS_Store", "node_modules"};
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        // Empty parts come from doubled, leading or trailing slashes and match nothing.
        if (!part.empty()) {
            for (std::string_view name : names)
                if (part == name) return true;
            // The closing dot matters: ".env.local" is left out, ".environment" is kept.
            if (part.starts_with(".env.")) return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace vexo::exhibit

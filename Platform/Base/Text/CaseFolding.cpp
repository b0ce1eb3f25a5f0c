// Case folding and case-insensitive containment through ICU.

#include "Base/CaseFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "Base/Graphemes.h"
#include "IcuSupport.h"

namespace vexo::base {

namespace {

using namespace icu_support;

// Whether `offset` falls between two characters of `text` (or at either end).
bool atCharacterBoundary(const std::vector<std::string_view>& characters, std::string_view text, std::size_t offset) {
    for (std::string_view character : characters) {
        auto begin = static_cast<std::size_t>(character.data() - text.data());
        if (begin == offset) return true;
        if (begin > offset) return false;
    }
    return offset == text.size();
}

}  // namespace

std::string foldCase(std::string_view utf8) {
    // Decomposing first and composing last is the canonical caseless form: canonically equivalent
    // texts fold to the very same bytes.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    check(status, "load the Unicode normalisers");
    icu::UnicodeString text = nfd->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))), status);
    text.foldCase(U_FOLD_CASE_DEFAULT);
    text = nfc->normalize(text, status);
    check(status, "normalise a text");
    std::string out;
    return text.toUTF8String(out);
}

bool containsCaseInsensitive(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    std::string foldedNeedle = foldCase(needle);
    std::string foldedText = foldCase(text);
    std::vector<std::string_view> characters;
    for (std::size_t at = foldedText.find(foldedNeedle); at != std::string::npos;
         at = foldedText.find(foldedNeedle, at + 1)) {
        // A hit must take whole characters: "cafe" is not in "café", even where the é is an e
        // followed by a combining accent that did not compose.
        if (characters.empty()) characters = graphemes(foldedText);
        if (atCharacterBoundary(characters, foldedText, at) &&
            atCharacterBoundary(characters, foldedText, at + foldedNeedle.size()))
            return true;
    }
    return false;
}

}  // namespace vexo::base

// Canonical composition through ICU's normaliser.

#include "Base/Normalization.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "IcuSupport.h"

namespace vexo::base {

// Converts to UTF-16, composes to NFC and converts back, so an e followed by U+0301 becomes the
// single é.
std::string composed(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu_support::check(status, "load the Unicode normaliser");
    icu::UnicodeString text =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))),
                       status);
    icu_support::check(status, "normalise a text");
    return icu_support::toUTF8(text);
}

}  // namespace vexo::base

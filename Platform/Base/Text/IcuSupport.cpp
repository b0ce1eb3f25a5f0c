// UText wrapping, locale choice and error checks for the ICU-based sources.

#include "IcuSupport.h"

#include <unicode/utypes.h>

#include <cstring>

namespace vexo::base::icu_support {

// Carries text between UTF-8 and ICU, picks the locale and turns failed ICU status codes into
// exceptions.
std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

UTextPtr openUTF8(std::string_view utf8) {
    // An empty view may hold a null pointer, so ICU gets this byte's address with length 0. It is
    // static because the UText keeps the pointer after the return.
    static const char empty = 0;
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, utf8.empty() ? &empty : utf8.data(),
                                 static_cast<int64_t>(utf8.size()), &status);
    check(status, "open a UTF-8 text");
    return UTextPtr(text);
}

icu::Locale userLocale() {
    icu::Locale locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getVariant(), "POSIX") == 0) return icu::Locale::getRoot();
    return locale;
}

void check(UErrorCode status, std::string_view what) {
    if (U_FAILURE(status))
        throw std::runtime_error("ICU cannot " + std::string(what) + ": " + u_errorName(status));
}

}  // namespace vexo::base::icu_support

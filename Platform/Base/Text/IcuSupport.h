#pragma once

// Small ICU helpers shared by the Unicode sources: UTF-8 texts as UText and back from ICU's
// strings, and the user's locale.

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexo::base::icu_support {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

// A read-only UText over the bytes, which must outlive it. Native indexes are byte offsets.
UTextPtr openUTF8(std::string_view utf8);

// ICU's string as UTF-8.
std::string toUTF8(const icu::UnicodeString& text);

// ICU's default locale, except that the C and POSIX locales give the root locale: their
// collation orders letters by code point, which would make "B" sort before "a".
icu::Locale userLocale();

// Throws std::runtime_error naming the ICU failure.
void check(UErrorCode status, std::string_view what);

}  // namespace vexo::base::icu_support

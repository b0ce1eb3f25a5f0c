#pragma once

// The names the hosting side makes: the application slug of a project name and new ULIDs.

#include "Kit/Forward.h"

#include <string>
#include <string_view>

namespace vexo::workbench {

// The name of the project's hosting application: lower case; every character but an ASCII letter,
// digit, ".", "_" or "-" becomes "-"; leading characters that are not letters or digits dropped;
// at most 64 characters; "site" when nothing is left.
std::string hostingSlug(std::string_view name);

struct ULID {
    static constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    // A 26-character ULID: the time's milliseconds since 1970, then 80 random bits from the
    // system's secure source. Throws std::system_error when that source fails.
    static std::string make(Date at);
};

}  // namespace vexo::workbench

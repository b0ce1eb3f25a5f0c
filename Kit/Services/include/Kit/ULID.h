#pragma once

// New ULIDs: the identities of hosting applications. A pure function of the time and the system's
// secure random source; any thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <string>
#include <string_view>

namespace vexo {

struct VEXO_EXPORT ULID {
    static constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    // A 26-character ULID: the time's milliseconds since 1970, then 80 random bits from the
    // system's secure source. Throws std::system_error when that source fails.
    static std::string make(Date at);
};

}  // namespace vexo

#pragma once

// `LoginRecord`: the user's login sessions as the system records them, asked by the core check for
// when the user's login began (a core server older than that is left over from an earlier login).
// The system's record is the utmp file; tests put a record of their own in its place. Used on the
// engine's loop thread.

#include "Base/Dates.h"

#include <memory>
#include <optional>

namespace vexo::engine {

class LoginRecord {
public:
    virtual ~LoginRecord() = default;
    // The start, in whole seconds, of the earliest login of this user that is still recorded;
    // nothing when there is none.
    virtual std::optional<base::Date> earliestLogin() const = 0;
};

// The system's record (utmp, read through getutxent).
std::shared_ptr<const LoginRecord> systemLoginRecord();

}  // namespace vexo::engine

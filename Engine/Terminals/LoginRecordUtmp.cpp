// The user's login sessions from the utmp file: the earliest USER_PROCESS entry of the user.

#include "Terminals/LoginRecord.h"

#include <pwd.h>
#include <unistd.h>
#include <utmpx.h>

#include <array>
#include <cstring>
#include <string>

namespace vexo::engine {

namespace {

std::optional<std::string> userName() {
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) {
        return std::nullopt;
    }
    return std::string(found->pw_name);
}

class UtmpLoginRecord final : public LoginRecord {
public:
    std::optional<base::Date> earliestLogin() const override {
        const std::optional<std::string> user = userName();
        if (!user) return std::nullopt;
        std::optional<base::Date> earliest;
        // getutxent keeps its position in static state: only the loop thread reads it.
        ::setutxent();
        while (const utmpx* entry = ::getutxent()) {
            if (entry->ut_type != USER_PROCESS) continue;
            const std::string name(entry->ut_user, ::strnlen(entry->ut_user, sizeof entry->ut_user));
            if (name != *user) continue;
            const base::Date start{std::chrono::seconds(entry->ut_tv.tv_sec)};
            if (!earliest || start < *earliest) earliest = start;
        }
        ::endutxent();
        return earliest;
    }
};

}  // namespace

std::shared_ptr<const LoginRecord> systemLoginRecord() {
    return std::make_shared<UtmpLoginRecord>();
}

}  // namespace vexo::engine

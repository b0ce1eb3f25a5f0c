// Reading Claude Code's session registrations: which threads a live agent process runs.

#include "Transcripts/SessionRegistrations.h"

#include "Base/Dates.h"

#include "Base/FileIO.h"
#include "Base/FileParts.h"
#include "Base/ForeignFile.h"
#include "Base/JsonParser.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <sstream>

namespace vexo::transcripts {

namespace {

// Registrations are small; anything bigger is not one.
constexpr std::size_t maxRegistrationSize = 1 << 20;
// The boot time in /proc/stat has whole seconds; a start this close to the registration's last
// write still counts as the process that wrote it.
constexpr auto startTolerance = std::chrono::seconds(2);

using base::Date;

std::optional<SessionRegistration> decodeRegistration(const base::Json& json) {
    if (!json.asObject()) return std::nullopt;
    SessionRegistration registration;
    const base::Json* pid = json.find("pid");
    std::optional<std::int64_t> pidValue = pid ? pid->asInt64() : std::nullopt;
    if (!pidValue || *pidValue < std::numeric_limits<std::int32_t>::min() ||
        *pidValue > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    registration.pid = static_cast<std::int32_t>(*pidValue);
    const base::Json* sessionId = json.find("sessionId");
    if (!sessionId || !sessionId->asString()) return std::nullopt;
    registration.sessionId = *sessionId->asString();
    for (auto [key, field] : {std::pair{"status", &registration.status}, std::pair{"name", &registration.name},
                              std::pair{"entrypoint", &registration.entrypoint}}) {
        const base::Json* member = json.find(key);
        if (!member || member->isNull()) continue;
        if (!member->asString()) return std::nullopt;
        *field = *member->asString();
    }
    return registration;
}

std::optional<std::int64_t> registrationBootSeconds() {
    std::optional<std::string> text = base::readFileHead("/proc/stat", 1 << 20);
    if (!text) return std::nullopt;
    std::istringstream stat(*text);
    std::string word;
    while (stat >> word) {
        if (word == "btime") {
            std::int64_t seconds = 0;
            if (stat >> seconds) return seconds;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// When the process started, from /proc; nothing where /proc does not say.
std::optional<Date> registrationProcessStart(std::int32_t pid) {
    std::string text;
    try {
        text = base::readTextFile("/proc/" + std::to_string(pid) + "/stat");
    } catch (const base::FileError&) {
        return std::nullopt;
    }
    // The command name in parentheses may hold spaces and ")": the fields follow the last ")".
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Field 22, the start time in clock ticks after boot; the fields after ")" begin with field 3.
    std::string_view rest = std::string_view(text).substr(close + 1);
    std::string_view field;
    for (int index = 3; index <= 22; ++index) {
        std::size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(begin);
        std::size_t end = std::min(rest.find(' '), rest.size());
        field = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    std::uint64_t ticks = 0;
    if (std::from_chars(field.data(), field.data() + field.size(), ticks).ec != std::errc()) return std::nullopt;
    std::optional<std::int64_t> boot = registrationBootSeconds();
    long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!boot || perSecond <= 0) return std::nullopt;
    auto sinceBoot = std::chrono::duration<double>(static_cast<double>(ticks) / static_cast<double>(perSecond));
    return Date(std::chrono::seconds(*boot)) + std::chrono::duration_cast<Date::duration>(sinceBoot);
}

// The registration's process runs and is the one that wrote it: a pid above 0 that exists (or
// belongs to another user) and did not start after the registration was last written.
bool isRegistrationAlive(std::int32_t pid, Date written) {
    if (pid <= 0) return false;  // 0 and negative pids name process groups, never one process
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    std::optional<Date> started = registrationProcessStart(pid);
    return !started || *started <= written + startTolerance;
}

}  // namespace

std::vector<SessionRegistration> liveSessionRegistrations(const std::filesystem::path& registry,
                                                          std::optional<std::string_view> sessionId) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(registry.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name.size() > 5 && name.ends_with(".json")) names.emplace_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::vector<SessionRegistration> live;
    base::JsonParser parser;
    for (const std::string& name : names) {
        std::filesystem::path path = registry / name;
        std::optional<base::ForeignFile> file = base::readForeignFile(path, maxRegistrationSize);
        if (!file) continue;
        std::optional<SessionRegistration> registration;
        try {
            registration = decodeRegistration(parser.parse(
                std::string_view(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size())));
        } catch (const std::exception&) {
            continue;
        }
        if (!registration || (sessionId && registration->sessionId != *sessionId)) continue;
        if (!isRegistrationAlive(registration->pid, file->modified)) continue;
        live.push_back(std::move(*registration));
    }
    return live;
}

}  // namespace vexo::transcripts

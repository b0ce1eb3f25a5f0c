#pragma once

// Fixtures of the earlier scheduled-task file: task and run objects as JSON text (dates as seconds
// since 2001-01-01) and the file that embeds their arrays as strings.

#include "Base/Dates.h"
#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonWriter.h"
#include "Base/Uuid.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace vexo::clockwork::testing::legacy {

inline constexpr const char* daily = R"({"repeats":"daily","hour":9,"minute":30})";

inline std::string seconds(base::Date date) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", base::secondsSinceReferenceDate(date));
    return text;
}

// A task object; `extra` holds members with a trailing comma.
inline std::string task(const std::string& id, const std::string& instructions, const std::string& schedule,
                        const std::string& extra = "") {
    return "{" + extra + R"("id":")" + id + R"(","instructions":")" + instructions + R"(","schedule":)" + schedule + "}";
}

// A scheduled run of the task in /work/app; `extra` holds members with a trailing comma.
inline std::string run(const std::string& task, base::Date started, const std::string& extra = "") {
    return "{" + extra + R"("id":")" + base::Uuid::random().toString() + R"(","task":")" + task +
           R"(","folder":"/work/app","started":)" + seconds(started) + R"(,"scheduledFor":)" + seconds(started) + "}";
}

inline void write(const std::filesystem::path& file, const std::string& tasks, const std::string& runs) {
    base::Json object = base::Json::object({{"tasks", tasks}, {"runs", runs}});
    base::writeFileAtomically(file, *base::writeJson(object));
}

}  // namespace vexo::clockwork::testing::legacy

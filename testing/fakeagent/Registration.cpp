// Writing and removing the session registration file.

#include "Registration.h"

#include <unistd.h>

#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonWriter.h"

namespace vexo::fakeagent {

// Keeps a JSON file named after the pid, such as "4711.json", for as long as the object lives. The
// constructor makes the folder and writes the first record through setStatus, which rewrites the
// whole file from the members, so those must be set before it is called.
Registration::Registration(const std::filesystem::path& sessionsFolder, pid_t pid, std::string sessionId,
                           std::string cwd, std::int64_t startedAtMilliseconds)
    : file_(sessionsFolder / (std::to_string(pid) + ".json")),
      pid_(pid),
      sessionId_(std::move(sessionId)),
      cwd_(std::move(cwd)),
      startedAt_(startedAtMilliseconds) {
    std::filesystem::create_directories(sessionsFolder);
    setStatus("idle");
}

// Runs only on ordinary destruction; a process that is killed leaves its file behind.
Registration::~Registration() { ::unlink(file_.c_str()); }

void Registration::setStatus(std::string_view status) {
    base::Json record = base::Json::object({{"pid", static_cast<std::int64_t>(pid_)},
                                            {"sessionId", sessionId_},
                                            {"cwd", cwd_},
                                            {"startedAt", startedAt_},
                                            {"kind", "interactive"},
                                            {"entrypoint", "cli"},
                                            {"status", std::string(status)}});
    // Replaced in one step, so that a reader does not meet a half-written record.
    base::writeFileAtomically(file_, *base::writeJson(record, {.slash = base::JsonSlash::plain}));
}

}  // namespace vexo::fakeagent

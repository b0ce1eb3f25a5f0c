#pragma once

// The password of a generic Keychain item, for plug-ins that sign in to a service with a secret the
// person keeps there (`vexo keychain set SERVICE` stores one). The lookup blocks on the disk, so it
// runs on the thread pool and the task resumes on the main loop. Nothing here logs.

#include "Kit/Export.h"

#include "Runtime/Task.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vexo {

struct VEXO_EXPORT Keychain {
    // The data folder whose Keychain items are read; the host sets its own before plug-ins load
    // (default: the application's data folder).
    static void useDataFolder(std::filesystem::path folder);

    // The secret of an item of the service, whatever its account, trimmed of white space and line
    // breaks; nothing when there is none, it cannot be read, is not UTF-8 or is blank.
    static rt::Task<std::optional<std::string>> password(std::string service);
    // The same, blocking: for any thread but the main one.
    static std::optional<std::string> passwordBlocking(const std::string& service);
};

}  // namespace vexo

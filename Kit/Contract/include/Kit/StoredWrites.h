#pragma once

// Waiting for a plug-in's stored values to reach the disk. A host may write them off the main
// thread, after `PluginHost::store` answered; a plug-in that must not go on before a value is on
// disk (a note that the next start reads back after a crash) waits for it here. A host that writes
// as it stores does not implement it, and the wait goes straight on.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "Runtime/Task.h"

#include <functional>
#include <optional>
#include <string>

namespace vexo {

class VEXO_EXPORT StoredWrites {
public:
    virtual ~StoredWrites();

    // Calls `done` on the main thread once every value the plug-in stored before the call is
    // written: with nothing when it was saved, else with why not (the host keeps it unsaved).
    virtual void whenStored(const std::string& plugin, std::function<void(std::optional<std::string> failure)> done) = 0;
};

// Waits until every value the scope's plug-in stored so far is on disk: nothing when it is, else
// why not.
VEXO_EXPORT rt::Task<std::optional<std::string>> storedValuesWritten(const PluginScope& scope);

}  // namespace vexo

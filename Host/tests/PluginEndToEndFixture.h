#pragma once

// A plug-in living in this process on a host whose agents run in a private terminal core: the
// plug-in reads the agent's files (transcripts, registrations) where the host's agents write them.

#include "CoreFixture.h"

#include "TestSupport/ScopedEnvironment.h"

namespace vexo::host::testing {

class PluginEndToEnd : public CoreFixture {
protected:
    vexo::testing::ScopedEnvironment claudeConfig{"CLAUDE_CONFIG_DIR", claudeHome().string()};
};

}  // namespace vexo::host::testing

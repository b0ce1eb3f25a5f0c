#pragma once

// The two MCP tools agents use: publish_artifact (publish a file or folder and show it beside the
// calling session) and list_artifacts (what the calling session's thread has published). Both
// hold the library weakly and answer "Artifacts is off" once it is gone. Main thread.

#include "Library.h"

#include "Kit/Forward.h"

#include <memory>
#include <string>

namespace vexo::exhibit {

void agentTools(const std::shared_ptr<PluginScope>& scope, const std::shared_ptr<Library>& library);

// The tools' answer for a published record; `showing` is the sentence on the tab, or empty.
std::string publishedAnswer(const Published& record, const std::string& showing);
// The lines of list_artifacts for a thread's records, newest first.
std::string listedAnswer(const std::vector<Published>& records);

}  // namespace vexo::exhibit

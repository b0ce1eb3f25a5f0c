#pragma once

// `vexo call` while the application runs on the data folder: rather than a second process writing
// the folder beside it, the call goes to the application the way an agent's does, over HTTP to the
// engine it is linked to (POST /mcp/<session> on 127.0.0.1, with the session's key from the
// engine's key file as the agent's own call carries it), and the answer is printed as a call run
// here would print it. Blocks until the answer comes.

#include "DataFolder/DataFolderLock.h"

#include "Kit/JSONValue.h"

#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>

namespace vexo::host {

// Exit status 3: another process runs on the data folder and the command could not go through it.
inline constexpr int runningElsewhereStatus = 3;

// The exit status: 0 with the tool's text on `out`, 1 with the tool's error on `err`, and
// runningElsewhereStatus (the message naming the application on `err`) when the engine cannot
// be reached or the session cannot be named in its address. `keys` is the engine's key file; the
// session gets a key there when it has none (the one running the command owns the data folder).
int callThroughApplication(const DataFolderLock::Holder& application, const std::filesystem::path& folder,
                           const std::filesystem::path& keys, const std::string& tool, const std::string& session,
                           const std::map<std::string, JSONValue>& arguments, std::ostream& out, std::ostream& err);

}  // namespace vexo::host

#pragma once

// A Copilot CLI home made by a test: session folders with event logs written the way the CLI
// writes them, workspace files and lock entries.

#include "TestSupport/FileTimes.h"
#include "TestSupport/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::wingman {

// One event line: {"type":..., "data":..., "timestamp":...}; `data` is JSON text, an empty
// timestamp leaves the member out.
inline std::string copilotEvent(std::string_view type, std::string_view data = "{}", std::string_view timestamp = "") {
    std::string line = "{\"type\":\"" + std::string(type) + "\",\"data\":" + std::string(data);
    if (!timestamp.empty()) line += ",\"timestamp\":\"" + std::string(timestamp) + "\"";
    return line + "}\n";
}

inline std::string copilotMessage(std::string_view type, std::string_view content, std::string_view timestamp = "") {
    std::string quoted;
    for (char c : content) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') quoted += "\\n";
        else if (c == '\t') quoted += "\\t";
        else quoted += c;
    }
    return copilotEvent(type, "{\"content\":\"" + quoted + "\"}", timestamp);
}

class CopilotHomeFixture {
public:
    explicit CopilotHomeFixture(const std::filesystem::path& home) : home_(home) {}

    std::filesystem::path state() const { return home_ / "session-state"; }

    // Writes the session's events file (and workspace.yaml when given); returns the events path.
    std::filesystem::path session(const std::string& id, const std::string& events,
                                  const std::string& workspace = "") const {
        std::filesystem::path folder = state() / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "events.jsonl", std::ios::binary) << events;
        if (!workspace.empty()) std::ofstream(folder / "workspace.yaml", std::ios::binary) << workspace;
        return folder / "events.jsonl";
    }

    // Writes a session whose events file was last changed `age` ago.
    std::filesystem::path sessionAged(const std::string& id, std::chrono::seconds age, const std::string& events) const {
        std::filesystem::path path = session(id, events);
        testing::setModified(path, std::chrono::system_clock::now() - age);
        return path;
    }

private:
    std::filesystem::path home_;
};

}  // namespace vexo::wingman

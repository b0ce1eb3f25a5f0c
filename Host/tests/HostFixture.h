#pragma once

// What the host's tests share: a temporary folder with a plug-in folder of chosen plug-ins (links
// to the libraries built for tests in the folder VEXO_TEST_PLUGINS names, or to the plug-ins in
// the output folder VEXO_BIN names), a data folder and a log file; a main loop on a manual clock
// bound as the main thread; and a host over them.

#include "Host/Host.h"

#include "Base/FileIO.h"
#include "Kit/MainThread.h"
#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"

#include "TestSupport/BuildFolders.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vexo::host::testing {

// A text field of a reply ("" when it is missing or not text).
inline std::string field(const base::Json& json, std::string_view key) {
    const base::Json* value = json.find(key);
    return value && value->asString() ? *value->asString() : std::string();
}

using vexo::testing::outputFolder;
using vexo::testing::testPluginFolder;
using vexo::testing::ScratchFolder;

// Where a plug-in library lies: among the test plug-ins, else in the output folder.
inline std::filesystem::path pluginLibrary(const std::string& library) {
    std::error_code error;
    if (std::filesystem::exists(testPluginFolder() / library, error)) return testPluginFolder() / library;
    return outputFolder() / library;
}

// Reads the lines of the host's log that carry the event.
inline std::vector<std::string> logLines(const std::filesystem::path& log, const std::string& event) {
    std::vector<std::string> lines;
    for (std::string& line : vexo::testing::fileLines(log))
        if (line.find("\"event\":\"" + event + "\"") != std::string::npos) lines.push_back(std::move(line));
    return lines;
}

class HostFixture : public ::testing::Test {
protected:
    // Links the named libraries ("libKeeperTestPlugin.so") into the plug-in folder.
    void addPlugins(std::initializer_list<std::string> libraries) {
        std::filesystem::create_directories(folders().plugins);
        for (const std::string& library : libraries)
            std::filesystem::create_symlink(pluginLibrary(library), folders().plugins / library);
    }

    HostFolders folders() const {
        HostFolders folders;
        folders.plugins = temporary.path() / "plugins";
        folders.data = temporary.path() / "data";
        folders.log = temporary.path() / "state" / "host.jsonl";
        return folders;
    }

    // A host over the fixture's folders; shut down by the fixture unless the test does it.
    Host& startHost(HostOptions options = {}) {
        hosts_.push_back(Host::make(folders(), loop, std::move(options)));
        return *hosts_.back();
    }
    // The host started last.
    Host& currentHost() { return *hosts_.back(); }
    void stopHost() {
        if (hosts_.empty()) return;
        hosts_.back()->shutdown();
        loop.runUntilIdle();
        hosts_.pop_back();
    }

    std::vector<std::string> log(const std::string& event) const { return logLines(folders().log, event); }

    void TearDown() override {
        while (!hosts_.empty()) stopHost();
    }

    ScratchFolder temporary;
    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
    rt::MainLoop loop{clock};
    MainThread::Binding binding{loop};

private:
    std::vector<std::shared_ptr<Host>> hosts_;
};

}  // namespace vexo::host::testing

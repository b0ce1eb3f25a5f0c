#pragma once

// The artifacts plug-in's world in a test: the fake host on a manual-clock main loop, signed in
// through the host's own account client to the fake Forgely on loopback, a thread list, and a
// temporary folder and cache folder of its own (so work folders left behind show), with a way to run
// a task to its end.

#include "Library.h"
#include "Publisher/WorkFolders.h"

#include "Kit/PluginScope.h"
#include "Testing/FakeForgely.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeHostAccount.h"
#include "Testing/FakeThreads.h"
#include "Testing/GitRuns.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vexo::exhibit::testing {

using vexo::testing::FakeForgely;
using vexo::testing::FakeHost;

inline constexpr const char* exhibitSignInToken = "fgt_exhibit_s3cret";

class ExhibitWorld : public ::testing::Test {
protected:
    ExhibitWorld() {
        std::filesystem::create_directories(temporary);
        forgely.acceptToken(exhibitSignInToken);
        host->settings[{"vexo", "forgely.api"}] = SettingValue(forgely.origin());
        account = host::HostAccount::make(tasks.fixture.loop,
                                          vexo::testing::fakeHostAccountServices(*host, scratch.path() / "data"));
        host->accountService = account;
        host->threadsService = threads;
        scope = host->makeScope("artifacts");
    }
    ~ExhibitWorld() override {
        library.reset();
        scope->dispose();
        tasks.fixture.loop.runUntilIdle();
    }

    void signIn() {
        rt::spawn(tasks.fixture.loop, account->saveToken(exhibitSignInToken));
        ASSERT_TRUE(tasks.fixture.loop.runUntil([&] { return account->account().has_value(); }));
    }
    // Turns the loop in short slices until the condition holds (other threads answer meanwhile).
    bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            tasks.fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
        }
        return true;
    }
    Library& make(Git git = Git(), Publisher::Limits limits = {}) {
        library = Library::make(scope, std::move(git), limits);
        return *library;
    }
    Published publish(const std::filesystem::path& source, std::optional<std::string> name, std::string thread,
                      bool isPublic = false) {
        return tasks.finish(library->publish(URL::fileURL(source.string()), std::move(name), isPublic, std::move(thread)));
    }
    std::string publishFailure(const std::filesystem::path& source, std::optional<std::string> name, std::string thread) {
        try {
            publish(source, std::move(name), std::move(thread));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no failure";
    }
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& text) {
        std::filesystem::path path = scratch.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Requests to the service of this method whose path starts so.
    std::vector<FakeForgely::Request> sent(const std::string& method, const std::string& prefix) const {
        std::vector<FakeForgely::Request> found;
        for (const auto& request : forgely.requests())
            if (request.method == method && request.path.starts_with(prefix)) found.push_back(request);
        return found;
    }
    // No work folder is left: neither in the temporary folder nor in publishing's.
    bool temporaryIsEmpty() const {
        std::error_code error;
        return std::filesystem::is_empty(temporary) &&
               (!std::filesystem::exists(WorkFolders::root(), error) || std::filesystem::is_empty(WorkFolders::root()));
    }
    std::string logged() const {
        std::string all;
        for (const auto& line : host->logLines) all += line.event + " " + line.message + "\n";
        return all;
    }

    vexo::testing::TaskLoop tasks;
    vexo::testing::ScratchFolder scratch;
    std::filesystem::path temporary = scratch.path() / "tmp";
    vexo::testing::ScopedEnvironment tmpdir{"TMPDIR", temporary.string()};
    // Publishing's work folders are this test's own, apart from every other test running beside it.
    vexo::testing::ScopedEnvironment cache{"XDG_CACHE_HOME", (scratch.path() / "cache").string()};
    FakeForgely forgely{scratch.path() / "forgely"};
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<host::HostAccount> account;
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<Library> library;
};

}  // namespace vexo::exhibit::testing

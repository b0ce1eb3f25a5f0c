#pragma once

// A host whose agent sessions run in a real terminal core: its own runtime folder (so its core
// session is private to the test), a Claude Code home, a project folder, and an engine home whose
// port file names the MCP port agents are given (no engine runs). The agent program is the fake
// agent built for tests. The core server is stopped when the test ends.

#include "HostFixture.h"

#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/Process.h"
#include "Runtime/Task.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace vexo::host::testing {

class CoreFixture : public HostFixture {
protected:
    CoreFixture() {
        for (const char* folder : {"run", "claude", "project", "home"})
            std::filesystem::create_directories(temporary.path() / folder);
        ::chmod((temporary.path() / "run").c_str(), 0700);
        base::writeFileAtomically(temporary.path() / "home" / "engine.port", std::string("4321\n"));
    }

    base::Environment environment() const {
        base::Environment environment = base::inheritedEnvironment();
        environment["XDG_RUNTIME_DIR"] = (temporary.path() / "run").string();
        environment["CLAUDE_CONFIG_DIR"] = claudeHome().string();
        environment.erase("VEXO_HOME");
        return environment;
    }

    HostOptions options() const {
        HostOptions options;
        options.environment = environment();
        options.coreProgram = outputFolder() / "mustr-core";
        options.engine = EngineHome{temporary.path() / "home", "dev"};
        return options;
    }

    // A host that runs the fake agent for "claude".
    Host& startCoreHost() {
        Host& host = startHost(options());
        host.setSetting("vexo", "vexo.agents.claude", SettingValue((outputFolder() / "fake-claude").string()));
        return host;
    }

    std::filesystem::path claudeHome() const { return temporary.path() / "claude"; }
    std::filesystem::path project() const { return temporary.path() / "project"; }

    template <class T>
    T await(rt::Task<T> task) {
        return rt::runToCompletionForTesting(loop, std::move(task), std::chrono::seconds(20));
    }

    // Asks again (real time, at most 10 s) until the answer satisfies `done`; gives the last answer.
    template <class F, class P>
    auto poll(F ask, P done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto answer = ask();
        while (!done(answer) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            loop.runUntilIdle();
            answer = ask();
        }
        return answer;
    }

    // Runs the loop with its clock going as the real one would, until `done` holds (at most a
    // minute: these are real processes on a machine that may be busy).
    template <class P>
    bool until(P done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            loop.advance(std::chrono::milliseconds(50));
            loop.runUntilIdle();
        }
        return true;
    }

    void TearDown() override {
        HostFixture::TearDown();
        base::RunRequest stop;
        stop.command = {(outputFolder() / "mustr-core").string(), {"server", "stop"}, std::nullopt,
                        coreEnvironment(environment(), EngineHome{temporary.path() / "home", "dev"}.coreSession())};
        stop.timeout = std::chrono::seconds(10);
        base::runProcess(stop);
    }
};

}  // namespace vexo::host::testing

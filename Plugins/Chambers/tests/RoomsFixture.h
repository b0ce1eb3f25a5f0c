#pragma once

// Rooms tests talk to the fake Forgely over loopback: a fake host whose account is signed in to it
// and sends its requests there, on a manual-clock loop.

#include "Kit/PluginScope.h"
#include "Runtime/Task.h"
#include "Testing/FakeForgely.h"
#include "Testing/ForgelyAccount.h"
#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace chambers::testing {

using ForgelyAccount = vexo::testing::ForgelyAccount;

struct RoomsFixture : ::testing::Test {
    static constexpr auto patience = std::chrono::milliseconds(std::chrono::seconds(60));

    vexo::testing::FakeHost::Fixture fixture;
    vexo::testing::ScratchFolder scratch;
    vexo::testing::FakeForgely forgely{scratch.path() / "forgely", "dev1"};
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<ForgelyAccount> account = std::make_shared<ForgelyAccount>(forgely, "dev1");
    std::shared_ptr<vexo::PluginScope> scope;

    RoomsFixture() {
        host->accountService = account;
        scope = host->makeScope("rooms");
    }
    ~RoomsFixture() override {
        scope->dispose();
        fixture.loop.runUntilIdle();
    }

    // Runs the task to its end on the loop (real I/O, so real time), then gives its value or throws.
    template <class T>
    T finish(vexo::rt::Task<T> task) {
        return vexo::rt::runToCompletionForTesting(fixture.loop, std::move(task), patience);
    }
    // Waits for a condition the fake's threads or the loop make true: the loop is turned in short
    // slices, since the fake's threads do not wake it.
    bool waitFor(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            fixture.loop.runUntil(done, std::chrono::milliseconds(20));
        }
        return true;
    }
    // The events logged under this name, in order.
    std::vector<std::string> logged(const std::string& event) const {
        std::vector<std::string> out;
        for (const auto& line : host->logLines)
            if (line.event == event) out.push_back(line.message);
        return out;
    }
};

}  // namespace chambers::testing

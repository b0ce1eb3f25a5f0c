/*
 * Builds a plugin scope, store and thread "t1" on a fake host, inside a scratch home folder, for
 * tests that derive from it. Members initialise in the order they are declared, so the folder and
 * environment variables are in place before the store is made. Tests drive time and queued work
 * through the fixture, and lookOf() gives rendered views their theme.
 */
#pragma once

// A thread model on the fake host and the manual clock for view tests, and an environment with
// a theme.

#include "Chat/Chat.h"
#include "Store/ChatStore.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"
#include "Testing/FakeHost.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"

#include "UI/Environment.h"

#include <gtest/gtest.h>

namespace vexo::parley {

inline ui::EnvironmentValues lookOf(const Appearance& appearance) {
    ui::EnvironmentValues values;
    values.set(vexoAppearance, appearance);
    return values;
}

struct ChatViewHost : ::testing::Test {
    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment homeVariable{"HOME", home.path().string()};
    vexo::testing::ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", (home.path() / "claude").string()};
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("chat");
    std::shared_ptr<ChatStore> store = ChatStore::make(scope);
    std::shared_ptr<Chat> chat = Chat::make("t1", "/work/app", "claude", store);

    // The thread stops before the scope it was built on is disposed.
    ~ChatViewHost() override {
        chat->stop();
        scope->dispose();
    }
    base::Date now() const { return fixture.clock->wallNow(); }
};

}  // namespace vexo::parley

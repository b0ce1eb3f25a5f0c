/*
 * Brings up a card store over fake services and takes it down again. A test calls make() first,
 * since construction only hands the fakes to the host and leaves `scope` and `store` null. The
 * store is built on the scope and the scope comes from the host, so teardown runs in reverse:
 * store, scope, then the loop until it is idle. Card times come from the loop's clock, and files
 * go to the scratch folder.
 */
#pragma once

// A card store on a fake host (sessions, projects, threads, pages) with a main loop on a manual
// clock, a scratch folder that holds the data folder and Claude Code's home, and small builders of
// cards, sessions and tool calls.

#include "Card.h"
#include "Store/CardStore.h"

#include "Kit/MCP.h"
#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"
#include "Testing/FakePages.h"
#include "Testing/FakeProjects.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/SmallPictures.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace vexo::critique::testing {

using namespace std::chrono_literals;

struct CritiqueFixture {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    // Needs `scratch` declared above it: members are initialised in declaration order, and this
    // one and the next are built from its path.
    vexo::testing::ScopedEnvironment data{"XDG_DATA_HOME", (scratch.path() / "data").string()};
    vexo::testing::ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", (scratch.path() / "claude").string()};
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::testing::FakeProjects> projects = std::make_shared<vexo::testing::FakeProjects>();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<vexo::testing::FakePages> pages = std::make_shared<vexo::testing::FakePages>();
    vexo::testing::FakeSessions& sessions = *host->fakeSessions;
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<CardStore> store;

    CritiqueFixture() {
        host->projectsService = projects;
        host->threadsService = threads;
        host->pagesService = pages;
    }
    ~CritiqueFixture() {
        store.reset();
        // Null when the test never called make().
        if (scope) scope->dispose();
        loop.loop.runUntilIdle();
    }

    CardStore& make() {
        if (!scope) scope = host->makeScope("review");
        // A second call keeps the scope and builds the new store before letting go of the old one;
        // restart() lets go first.
        store = CardStore::make(scope);
        return *store;
    }
    // A new store on the same host, as after a restart.
    CardStore& restart() {
        // Needs an earlier make(), because the scope is used without a null check. Host, fakes and
        // scratch folder stay, so the new store meets whatever the old one left there.
        store.reset();
        scope->dispose();
        loop.loop.runUntilIdle();
        scope = host->makeScope("review");
        store = CardStore::make(scope);
        return *store;
    }

    Date now() const { return loop.clock->wallNow(); }

    Card card(std::string id, std::string thread, Card::Kind kind = Card::Kind::ask,
              Card::Source source = Card::Source::tool) const {
        Card made;
        made.id = std::move(id);
        made.thread = std::move(thread);
        made.agent = "claude";
        made.folder = "/w/app";
        made.project = "/w/app";
        made.kind = kind;
        made.source = source;
        // A proof starts as a note and every other kind as a choice; a test that wants another
        // shape sets it afterwards.
        made.shape = kind == Card::Kind::proof ? Card::Shape::note : Card::Shape::choice;
        made.title = "Deploy?";
        made.created = now();
        made.body.options = {{1, "Ship", {}, {}, {}, true, false}, {2, "Hold", {}, {}, {}, false, false}};
        return made;
    }

    static SessionInfo agentSession(std::string id, SessionActivity activity = SessionActivity::working(),
                                    std::optional<std::string> folder = "/w/app") {
        return SessionInfo{SessionID(std::move(id)), "claude", std::move(folder), std::nullopt, std::move(activity)};
    }

    std::filesystem::path file(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::filesystem::path path = scratch.path() / name;
        // The stream is a temporary, so it is closed, and the bytes written out, before the path
        // is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path picture(const std::string& name = "shot.bmp") const {
        return file(name, vexo::testing::bmpOfTwoPixels());
    }
};

}  // namespace vexo::critique::testing

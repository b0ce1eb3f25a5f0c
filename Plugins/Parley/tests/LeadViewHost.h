/*
 * Builds a chat store over fake host services and a scratch home folder, so a lead view can be
 * drawn and its thread fed by hand. Construction installs the services and the known projects,
 * then makes a scope and the store on top of it. A test claims a lead through the store, reaches
 * its chat with the helper here and appends entries made by the small factories. Drafts and
 * published leads are shared by the whole process, so teardown clears what a test may have left
 * there.
 */
#pragma once

// The chat store on the fake host with projects, pages and a thread list, for the lead views'
// tests, and helpers that give a lead thread a transcript.

#include "Chat/Chat.h"
#include "Lead/LeadStore.h"
#include "Store/ChatStore.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"
#include "Kit/Drafts.h"
#include "Kit/ProjectSections.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"
#include "Testing/FakeHost.h"

#include "UI/Environment.h"

#include <gtest/gtest.h>

namespace vexo::parley {

struct LeadViewHost : ::testing::Test {
    static constexpr const char* project = "/src/app";

    vexo::testing::ScratchFolder home;
    // Members are built in declaration order: the folder exists before both variables take its
    // path, and both are set before the host and the store are made.
    vexo::testing::ScopedEnvironment homeVariable{"HOME", home.path().string()};
    vexo::testing::ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", (home.path() / "claude").string()};
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<testing::FakeThreads> threads = std::make_shared<testing::FakeThreads>();
    std::shared_ptr<testing::FakeProjects> projects = std::make_shared<testing::FakeProjects>();
    std::shared_ptr<testing::FakePages> pages = std::make_shared<testing::FakePages>();
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<ChatStore> store;

    explicit LeadViewHost(std::vector<Project> known = {Project{project, false}}) {
        // Services and projects go in before the scope and the store, so whatever those read while
        // being made is already there.
        host->threadsService = threads;
        host->projectsService = projects;
        host->pagesService = pages;
        projects->projects = std::move(known);
        scope = host->makeScope("chat");
        store = ChatStore::make(scope);
    }
    ~LeadViewHost() override {
        Drafts::shared()->clear(Drafts::lead(project));
        store->stopAll();
        scope->dispose();
        ProjectLeads::shared()->publish({});
    }

    static ui::EnvironmentValues look(ui::ColorScheme scheme = ui::ColorScheme::light) {
        ui::EnvironmentValues values;
        values.set(vexoAppearance, Appearance::system());
        values.colorScheme = scheme;
        return values;
    }
    base::Date now() const { return fixture.clock->wallNow(); }
    // Needs a claimed lead: without one the optional is empty and must not be dereferenced.
    std::shared_ptr<Chat> lead() { return store->chat(*store->leads->thread(project)); }

    // Appends entries to the thread's transcript as its feed would.
    static void append(Chat& chat, std::vector<transcripts::Entry> more) {
        transcripts::Entries entries = chat.feed.entries.peek();
        for (auto& entry : more) entries.push_back(std::move(entry));
        chat.feed.entries.set(std::move(entries));
        // Raised after the entries are set, so whoever reacts to the version finds the new ones.
        chat.feed.version.set(chat.feed.version.peek() + 1);
    }
    static transcripts::Entry user(std::string id, std::string text) {
        return transcripts::Entry{.id = std::move(id), .kind = transcripts::Entry::User{std::move(text), {}}, .at = {}};
    }
    static transcripts::Entry reply(std::string id, std::string text) {
        return transcripts::Entry{.id = std::move(id), .kind = transcripts::Entry::Assistant{std::move(text)}, .at = {}};
    }
    static transcripts::Entry event(std::string id, std::string text) {
        return transcripts::Entry{.id = std::move(id), .kind = transcripts::Entry::Event{std::move(text)}, .at = {}};
    }
};

}  // namespace vexo::parley

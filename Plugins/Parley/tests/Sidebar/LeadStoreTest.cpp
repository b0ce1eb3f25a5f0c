// The lead store against the fake host: the one-time import of the legacy file, claiming and
// resetting leads with what they store, publish and log, bringing a lead to the front, and the
// lead instructions.

#include "Lead/LeadStore.h"

#include "Kit/Coding.h"
#include "Kit/ProjectSections.h"

#include "Base/FileIO.h"

#include "TestSupport/ScratchFolder.h"
#include "Testing/FakeHost.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using LeadMap = std::map<std::string, std::string>;

// Projects that count how often the plug-in asked the host to focus one.
struct CountingProjects : testing::FakeProjects {
    int focusCalls = 0;
    void focus(const std::optional<std::string>& folder) override {
        ++focusCalls;
        FakeProjects::focus(folder);
    }
};

struct LeadStoreHost : ::testing::Test {
    vexo::testing::ScratchFolder folder;
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<CountingProjects> projects = std::make_shared<CountingProjects>();
    std::shared_ptr<testing::FakePages> pages = std::make_shared<testing::FakePages>();
    std::shared_ptr<PluginScope> scope;

    LeadStoreHost() {
        host->projectsService = projects;
        host->pagesService = pages;
        host->dataFolders["chat"] = URL::fileURL((folder.path() / "plugins" / "chat").string());
    }
    ~LeadStoreHost() override {
        if (scope) scope->dispose();
        ProjectLeads::shared()->publish({});
    }

    // A new activation: a new scope on the same host and storage.
    std::shared_ptr<LeadStore> start() {
        if (scope) scope->dispose();
        scope = host->makeScope("chat");
        return LeadStore::make(scope);
    }
    void legacy(const std::string& text) {
        std::filesystem::create_directories(folder.path() / "plugins");
        base::writeFileAtomically(folder.path() / "plugins" / "orchestrators.json", text);
    }
    // What is stored under "leads", decoded.
    std::optional<LeadMap> stored() const {
        auto found = host->storage.find({"chat", "leads"});
        if (found == host->storage.end()) return std::nullopt;
        return decodeJSON<LeadMap>(found->second);
    }
    std::vector<std::string> logged(const std::string& event) const {
        std::vector<std::string> messages;
        for (const auto& line : host->logLines)
            if (line.event == event) messages.push_back(line.message);
        return messages;
    }
};

TEST_F(LeadStoreHost, TheLegacyFileIsImportedOnceWhenItHoldsLeads) {
    // No legacy file: nothing written, the empty map published, and the import tried again later.
    ProjectLeads::shared()->publish({{"/stale", "x"}});
    EXPECT_TRUE(start()->threads.peek().empty());
    EXPECT_TRUE(ProjectLeads::shared()->threads().empty());
    EXPECT_FALSE(stored());

    legacy(R"({"threads":"{\"/src/app\":\"a1\",\"/src/web\":\"w1\"}","other":"x"})");
    std::shared_ptr<LeadStore> leads = start();
    const LeadMap imported{{"/src/app", "a1"}, {"/src/web", "w1"}};
    EXPECT_EQ(leads->threads.peek(), imported);
    EXPECT_EQ(ProjectLeads::shared()->threads(), imported);
    EXPECT_EQ(stored(), imported);
    EXPECT_EQ(logged("lead.imported"), std::vector<std::string>{"2"});

    // Later activations read the stored leads, never the file again.
    legacy(R"({"threads":"{\"/src/other\":\"o1\"}"})");
    EXPECT_EQ(start()->threads.peek(), imported);
    EXPECT_EQ(logged("lead.imported").size(), 1u);
}

TEST_F(LeadStoreHost, ALegacyFileWithoutLeadsImportsNothing) {
    for (const char* text : {R"({"threads":"not json"})", R"({"threads":"{}"})", R"({"threads":"{\"/a\":1}"})",
                             R"({"other":"{\"/a\":\"b\"}"})", R"({})", R"({"threads":"{\"/a\":\"b\"}","n":2})",
                             R"(["threads"])", "not json"}) {
        SCOPED_TRACE(text);
        legacy(text);
        EXPECT_TRUE(start()->threads.peek().empty());
        EXPECT_FALSE(stored());
    }
    EXPECT_TRUE(logged("lead.imported").empty());

    // Once "leads" exists, even empty, the legacy file is left alone.
    start()->reset("/nothing");
    legacy(R"({"threads":"{\"/src/app\":\"a1\"}"})");
    EXPECT_TRUE(start()->threads.peek().empty());
    EXPECT_TRUE(logged("lead.imported").empty());
}

TEST_F(LeadStoreHost, ClaimsKeepOneLeadPerProjectUntilItIsReset) {
    std::shared_ptr<LeadStore> leads = start();
    const std::string first = leads->claim("/src/app");
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(leads->claim("/src/app"), first);
    EXPECT_EQ(logged("lead.new"), std::vector<std::string>{"/src/app " + first});
    EXPECT_EQ(stored(), (LeadMap{{"/src/app", first}}));
    EXPECT_EQ(ProjectLeads::shared()->thread("/src/app"), first);
    EXPECT_EQ(leads->project(first), "/src/app");
    EXPECT_EQ(leads->thread("/src/web"), std::nullopt);

    leads->reset("/src/app");
    EXPECT_EQ(leads->project(first), std::nullopt);
    EXPECT_FALSE(ProjectLeads::shared()->isLead(first));
    EXPECT_EQ(stored(), LeadMap());
    const std::string second = leads->claim("/src/app");
    EXPECT_NE(second, first);

    // Resetting a project without a lead still writes and logs.
    host->stores.clear();
    leads->reset("/src/web");
    EXPECT_EQ(host->stores.size(), 1u);
    EXPECT_EQ(logged("lead.reset"), (std::vector<std::string>{"/src/app", "/src/web"}));
    EXPECT_EQ(start()->thread("/src/app"), second);
}

TEST_F(LeadStoreHost, FocusShowsTheProjectPageThenRaisesTheTick) {
    std::shared_ptr<LeadStore> leads = start();
    projects->focusedFolder = "/src/app";
    leads->focus("/src/app");
    EXPECT_EQ(projects->focusCalls, 0);
    EXPECT_EQ(leads->focusProject.peek(), "/src/app");
    EXPECT_EQ(pages->current(), "projects.project");
    EXPECT_EQ(pages->route(), "project//src/app");
    // Raised on the next turn, after the page was asked to show.
    EXPECT_EQ(leads->focusTick.peek(), 0);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(leads->focusTick.peek(), 1);

    leads->focus("/src/web");
    EXPECT_EQ(projects->focusCalls, 1);
    EXPECT_EQ(projects->focusedFolder, "/src/web");
    fixture.loop.runUntilIdle();
    EXPECT_EQ(leads->focusTick.peek(), 2);
    EXPECT_EQ(leads->focusProject.peek(), "/src/web");
}

TEST_F(LeadStoreHost, OnlyALeadThreadGetsTheInstructions) {
    std::shared_ptr<LeadStore> leads = start();
    const std::string lead = leads->claim("/Users/me/dev/app");
    EXPECT_EQ(leads->instructions("ordinary"), std::nullopt);
    std::optional<std::string> text = leads->instructions(lead);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("You are the lead for the project app (/Users/me/dev/app): one long-running")) << *text;
    EXPECT_NE(text->find("no headings or tables.\n\nYour job is"), std::string::npos);
    EXPECT_TRUE(text->ends_with("When you start or message a thread, name it in your reply."));
    EXPECT_EQ(LeadStore::projectInstructions("/src/web/").substr(0, 48), "You are the lead for the project web (/src/web/)");
}

}  // namespace
}  // namespace vexo::parley

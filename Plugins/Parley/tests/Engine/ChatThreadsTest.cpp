// Tests of the store's operations on single threads against the fake host, with real files in a
// temporary home: live models and their eviction, forwarding to them, opening, starting, renaming,
// deleting into the Trash and swapping a thread tab with its terminal.

#include "Chat/Chat.h"
#include "Store/ChatStore.h"
#include "Store/TabStates.h"

#include "Transcripts/Locate.h"

#include "Kit/Coding.h"
#include "Kit/Pages.h"
#include "Kit/ProjectSections.h"
#include "Kit/Threads.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"
#include "Testing/FakeHost.h"
#include "Testing/FakePages.h"
#include "Testing/FakeProjects.h"
#include "Testing/FakeThreads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vexo::parley {
namespace {

namespace fs = std::filesystem;

// Drives one chat store through its operations and checks the outcome in three places: the store's
// own fields, the calls recorded by the fakes, and real files under a scratch home. Every test
// gets a fresh fixture that redirects the environment, plugs the fake services into the host and
// only then creates the scope and the store. Tests seed threads as stored records, transcripts,
// sessions or published summaries, act on the store and read back. Starting a thread is partly
// asynchronous, so that test must run the fake loop before it looks for the session.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Member order matters here: members are built top to bottom and destroyed in reverse. The scratch
// folder must exist before the variables that take paths from it, and all of them must be set
// before the host, scope and store are made.
struct ThreadsHost : ::testing::Test {
    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment homeVariable{"HOME", home.path().string()};
    vexo::testing::ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", (home.path() / "claude").string()};
    vexo::testing::ScopedEnvironment codex{"CODEX_HOME", (home.path() / "codex").string()};
    vexo::testing::ScopedEnvironment data{"XDG_DATA_HOME", (home.path() / "data").string()};
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<testing::FakeThreads> threads = std::make_shared<testing::FakeThreads>();
    std::shared_ptr<testing::FakeProjects> projectList = std::make_shared<testing::FakeProjects>();
    std::shared_ptr<testing::FakePages> pages = std::make_shared<testing::FakePages>();
    // The value is never read; the member exists so that its initialiser runs at this point. The
    // services must be on the host before the scope and the store below are built, and a
    // constructor body would run too late for that.
    bool wired = [this] {
        host->threadsService = threads;
        host->projectsService = projectList;
        host->pagesService = pages;
        projectList->projects = {Project{"/proj", false}};
        projectList->focusedFolder = "/proj";
        return true;
    }();
    std::shared_ptr<PluginScope> scope = host->makeScope("chat");
    std::shared_ptr<ChatStore> store = ChatStore::make(scope);

    // The body runs while all members are still alive, so the store stops before its scope is
    // disposed. The project leads are shared by the whole process, so publishing an empty set
    // keeps one test's leads from reaching the next.
    ~ThreadsHost() override {
        store->stopAll();
        scope->dispose();
        ProjectLeads::shared()->publish({});
    }

    // A focused tab of the type with the state, as the host would show it.
    TabInfo focus(std::string type, const std::optional<std::string>& state) {
        TabInfo tab{UUID::random(), std::move(type), ""};
        std::optional<Data> bytes;
        if (state) bytes = Data(state->begin(), state->end());
        // The tab goes to the end of the list before it is focused, which is why tests find the
        // newest one with tabs.back(). Without a state the tab is stored with no bytes at all, not
        // with empty ones.
        host->fakeWorkspace->tabs.push_back(OpenTab{tab, bytes});
        host->fakeWorkspace->setFocusedTab(tab);
        return tab;
    }
    // Takes the tab's info from the workspace list, not from a copy held by the test, because a
    // toggle changes the type while the id stays. An unknown id leaves the focus as it was.
    void refocus(const UUID& id) {
        for (const OpenTab& tab : host->fakeWorkspace->tabs)
            if (tab.info.id == id) host->fakeWorkspace->setFocusedTab(tab.info);
    }
    std::optional<std::string> stateOf(const UUID& id) {
        std::optional<Data> state = host->fakeWorkspace->state(id);
        return state ? std::optional(std::string(state->begin(), state->end())) : std::nullopt;
    }
    // The path follows CLAUDE_CONFIG_DIR as set above, with the project folder encoded by
    // Locate::dir. The temporary stream closes at the end of its statement, so the text is on disk
    // before the path is returned.
    fs::path transcript(const std::string& id, const std::string& folder, const std::string& text) {
        fs::path file = home.path() / "claude" / "projects" / transcripts::Locate::dir(folder) / (id + ".jsonl");
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    void addMeta(const std::string& id, const std::string& folder, ChatSettings settings = ChatSettings()) {
        store->ensureMeta(id, folder, settings);
    }
    // Lies under the XDG_DATA_HOME set above, so deletions land in the scratch home.
    fs::path trash() const { return home.path() / "data" / "Trash" / "files"; }
};

TEST_F(ThreadsHost, KeepsTwelveLiveModelsButNeverTheShownOrABusyOne) {
    for (int i = 0; i < 12; ++i) store->chat("c" + std::to_string(i));
    // The oldest is shown, the next busy: the third oldest goes.
    store->route.set(ChatRoute::thread("c0"));
    store->chats.at("c1")->starting.set(true);
    // Keeps the model alive after the store lets go of it, so that its feed can still be checked.
    std::shared_ptr<Chat> third = store->chats.at("c2");
    std::shared_ptr<Chat> made = store->chat("c12");
    EXPECT_FALSE(store->chats.contains("c2"));
    EXPECT_TRUE(third->feed.isStopped());
    EXPECT_TRUE(host->fakeSessions->stopped.empty());  // its agent keeps running
    EXPECT_EQ(store->recent.size(), 12u);
    EXPECT_EQ(store->recent.front(), "c0");
    EXPECT_EQ(store->current(), store->chats.at("c0"));

    // Use moves a model to the newest end.
    store->chat("c3");
    EXPECT_EQ(store->recent.back(), "c3");
    store->chat("c13");
    EXPECT_FALSE(store->chats.contains("c4"));
    EXPECT_TRUE(store->chats.contains("c3"));

    // With every other model busy the new one goes at once, yet is returned; shown, it stays.
    for (const auto& [id, model] : store->chats) model->starting.set(true);
    EXPECT_TRUE(store->chat("c14"));
    EXPECT_FALSE(store->chats.contains("c14"));
    store->route.set(ChatRoute::thread("c15"));
    store->chat("c15");
    // The limit of twelve gives way here: twelve busy models plus the shown c15 make 13, and none
    // of them may go.
    EXPECT_EQ(store->chats.size(), 13u);
    EXPECT_EQ(store->recent.size(), 13u);

    store->stopAll();
    EXPECT_TRUE(store->chats.empty());
    EXPECT_TRUE(made->feed.isStopped());
}

TEST_F(ThreadsHost, LiveModelsFollowSessionsAndMoves) {
    std::shared_ptr<Chat> model = store->chat("t1");
    // The model was made before any session was known, so both its activity and its folder have to
    // arrive through this update.
    host->fakeSessions->setSessions({SessionInfo{"t1", "claude", "/proj/app", std::nullopt, SessionActivity::working()}});
    EXPECT_TRUE(model->isWorking());
    EXPECT_EQ(model->folder.peek(), "/proj/app");
    // The session still reports /proj/app, yet the announced move wins for the model and for the
    // store's own lookup.
    scope->announceThreadMoved("t1", "/proj/other");
    EXPECT_EQ(model->folder.peek(), "/proj/other");
    EXPECT_EQ(store->folder("t1"), "/proj/other");
}

TEST_F(ThreadsHost, TitlesAgentsAndWaits) {
    threads->publish({ThreadSummary{"p", "codex", "Published", "/proj", Date(), std::nullopt, std::nullopt},
                      ThreadSummary{"l", "claude", "From transcript", "/proj", Date(), std::nullopt, std::nullopt}},
                     "strands");
    host->fakeSessions->setSessions({SessionInfo{"s", "copilot", "/proj", std::nullopt, SessionActivity::idle()}});
    addMeta("m", "/proj");
    // Each id is known from one source only: m from its stored record, s from a live session, p
    // from the published summaries. An id found in none of them gives nullopt.
    EXPECT_EQ(store->agent("m"), "claude");
    EXPECT_EQ(store->agent("s"), "copilot");
    EXPECT_EQ(store->agent("p"), "codex");
    EXPECT_EQ(store->agent("none"), std::nullopt);

    EXPECT_EQ(store->title("l"), "From transcript");
    // Maps a project folder to its lead thread. Being the lead overrides the title from the
    // transcript.
    ProjectLeads::shared()->publish({{"/proj", "l"}});
    EXPECT_EQ(store->title("l"), "Lead");

    EXPECT_FALSE(store->isWaiting("m"));
    store->chat("m")->waiting.set(Waiting::unknown("Allow?"));
    EXPECT_TRUE(store->isWaiting("m"));
}

TEST_F(ThreadsHost, OpeningShowsTheStageWithTheThreadOrTheForm) {
    // Starting on another page makes the later check for the stage prove that open() switched to
    // it.
    pages->show("projects.project");
    addMeta("t", "/proj/app");
    store->open(ChatRoute::thread("t"), ThreadPlacement::splitRight);
    ASSERT_EQ(host->fakeWorkspace->openThreadCalls.size(), 1u);
    // The route carries only the id, so the folder has to come from the stored record.
    EXPECT_EQ(host->fakeWorkspace->openThreadCalls[0].folder, "/proj/app");
    EXPECT_EQ(host->fakeWorkspace->openThreadCalls[0].placement, ThreadPlacement::splitRight);
    EXPECT_TRUE(store->chats.contains("t"));
    EXPECT_EQ(pages->current(), PagesID::stage);
    EXPECT_EQ(host->logLines.back().event, "chat.open");
    EXPECT_EQ(host->logLines.back().message, "thread/t");

    struct Case {
        std::optional<std::string> folder;
        std::optional<std::string> formFolder;
    };
    // /proj is the focused project, so the form needs no folder of its own for it. Running it
    // after /elsewhere also shows that the earlier folder is cleared.
    const Case cases[] = {{"/elsewhere", "/elsewhere"}, {"/proj", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        // A counter, not a flag: each request to focus the composer adds one, even when it was
        // asked for just before.
        std::int64_t focusing = store->focusComposer.peek();
        store->newChat(c.folder);
        EXPECT_EQ(store->newThreadFolder.peek(), c.formFolder) << c.folder.value_or("(none)");
        EXPECT_EQ(store->focusComposer.peek(), focusing + 1);
    }
    // The logged route names the focused project although the form's own folder is nullopt.
    EXPECT_EQ(host->logLines.back().message, "new?folder=/proj");
}

TEST_F(ThreadsHost, StartsInADatedFolderAndTakesThePlaceOfTheForm) {
    struct Case {
        std::optional<std::string> setting;
        fs::path base;
    };
    // The default has to run first, because the setting stays changed once it is made. The tilde
    // resolves against HOME, which is the scratch home.
    const Case cases[] = {{std::nullopt, home.path() / "VEXO" / "Chats"},
                          {"~/Threads", home.path() / "Threads"}};
    for (const Case& c : cases) {
        if (c.setting) host->changeSetting("vexo", "chat.projectlessFolder", SettingValue::string(*c.setting));
        TabInfo form = focus("chat.new", "{}");
        // Sessions started in the first round stay in the list, so the second is measured against
        // this count.
        const std::size_t before = host->fakeSessions->started.size();
        store->start("Fix the login\nand the tests", std::nullopt, {"/tmp/a.png"});

        const std::string id = host->fakeWorkspace->openThreadCalls.back().thread;
        const ChatMeta& record = store->meta.peek().at(id);
        EXPECT_EQ(fs::path(record.folder).parent_path(), c.base);
        // The name has the shape 2024-05-01-093015.
        EXPECT_TRUE(std::regex_match(fs::path(record.folder).filename().string(),
                                     std::regex(R"(\d{4}-\d{2}-\d{2}-\d{6})")));
        EXPECT_TRUE(fs::is_directory(record.folder));
        EXPECT_EQ(record.prompt, "Fix the login\nand the tests");
        EXPECT_EQ(record.attachments, std::vector<std::string>{"/tmp/a.png"});
        EXPECT_EQ(record.created, fixture.clock->wallNow());
        ASSERT_TRUE(store->item(id));
        // Only the first line of the prompt becomes the title; the record keeps the whole text.
        EXPECT_EQ(store->item(id)->title, "Fix the login");
        EXPECT_EQ(host->fakeWorkspace->closedTabs.back(), form.id);
        // The record, the list entry and the closed form are there as soon as start() returns; the
        // session itself starts only once the loop runs.
        ASSERT_TRUE(fixture.loop.runUntil([&] { return host->fakeSessions->started.size() == before + 1; }));
        EXPECT_EQ(host->fakeSessions->started.back().thread, SessionID(id));
        ASSERT_EQ(store->chats.at(id)->pending.peek().size(), 1u);
        // Attachments follow the prompt after a blank line, each path marked with an @.
        EXPECT_EQ(store->chats.at(id)->pending.peek()[0].text, "Fix the login\nand the tests\n\n@/tmp/a.png");
        EXPECT_EQ(store->meta.peek().at(id).attachments, std::vector<std::string>{"/tmp/a.png"});
        fixture.loop.advance(std::chrono::seconds(1));  // the next start gets its own folder name
    }
}

TEST_F(ThreadsHost, RenameAppendsOneTitleLineAndNamesTheSession) {
    addMeta("t", "/proj/app");
    const fs::path file = transcript("t", "/proj/app", "{\"type\":\"user\"}\n");
    const std::int64_t titles = store->titles.peek();

    // A title that is blank after trimming is ignored: no line is written and the change counter
    // stays put.
    store->rename("t", " \n ");
    EXPECT_EQ(fileText(file), "{\"type\":\"user\"}\n");
    EXPECT_EQ(store->titles.peek(), titles);

    // The outer spaces and the line break are trimmed, and the quotes are escaped in the JSON line
    // but stored plain in the record.
    store->rename("t", "  Login \"fix\"\n");
    EXPECT_EQ(fileText(file),
              "{\"type\":\"user\"}\n{\"type\":\"custom-title\",\"customTitle\":\"Login \\\"fix\\\"\",\"sessionId\":\"t\"}\n");
    EXPECT_EQ(store->meta.peek().at("t").title, "Login \"fix\"");
    ASSERT_EQ(host->fakeSessions->titles.size(), 1u);
    EXPECT_EQ(host->fakeSessions->titles[0].first, "Login \"fix\"");
    EXPECT_EQ(store->titles.peek(), titles + 1);

    // Without a transcript only the stored title and the list change.
    addMeta("u", "/proj/app");
    store->rename("u", "Only stored");
    EXPECT_EQ(store->meta.peek().at("u").title, "Only stored");
    EXPECT_EQ(host->fakeSessions->titles.size(), 1u);
    EXPECT_EQ(store->titles.peek(), titles + 2);
}

TEST_F(ThreadsHost, DeleteTrashesTheTranscriptAndItsFolderAndForgetsTheThread) {
    addMeta("t", "/proj/app");
    const fs::path file = transcript("t", "/proj/app", "{}\n");
    // A folder named after the thread, next to its transcript, has to go to the Trash along with
    // it.
    fs::create_directories(file.parent_path() / "t" / "subagents");
    focus("chat.chat", R"({"thread":"t"})");
    // Handing the focused tab to the store is what makes it create the model for t, which the next
    // line relies on.
    store->focusedTabChanged(host->fakeWorkspace->focusedTab());
    std::shared_ptr<Chat> model = store->chats.at("t");

    store->remove("t");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.parent_path() / "t"));
    EXPECT_TRUE(fs::exists(trash() / "t.jsonl"));
    EXPECT_TRUE(fs::is_directory(trash() / "t" / "subagents"));
    EXPECT_EQ(host->fakeSessions->stopped, std::vector<SessionID>{"t"});
    EXPECT_TRUE(model->feed.isStopped());
    EXPECT_FALSE(store->chats.contains("t"));
    EXPECT_FALSE(store->meta.peek().contains("t"));
    EXPECT_FALSE(store->item("t"));
    ASSERT_EQ(threads->deletions.size(), 1u);
    EXPECT_EQ(threads->deletions[0], std::vector<std::string>{"t"});
    // The deleted thread was the one shown, so the last thing asked of the workspace is a new one.
    EXPECT_EQ(host->fakeWorkspace->calls.back(), "newWorkspace");

    // A thread without transcript still leaves; an id that is no plain name touches no file.
    const fs::path outside = transcript("x", "/proj/app", "{}\n");
    addMeta("../x", "/proj/app");
    // From the project's transcript folder this path climbs out and back in again, ending at the
    // real x.jsonl. Pasting the id into a path would therefore hit an existing file, while "../x"
    // points one level higher.
    std::string escaping = "../" + transcripts::Locate::dir("/proj/app") + "/x";
    addMeta(escaping, "/proj/app");
    store->remove("../x");
    store->remove(escaping);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(store->meta.peek().empty());
    EXPECT_EQ(threads->deletions.size(), 3u);
}

TEST_F(ThreadsHost, TogglesAThreadTabWithItsTerminalBothWays) {
    ChatSettings settings;
    settings.model = "sonnet";
    settings.permissionMode = "plan";
    settings.effort = "high";
    addMeta("t", "/proj/app", settings);
    // No tab has been focused yet, so there is nothing to swap.
    EXPECT_FALSE(store->canToggleTerminal());
    TabInfo tab = focus("chat.chat", R"({"thread":"t"})");
    EXPECT_TRUE(store->canToggleTerminal());

    store->toggleTerminal();
    ASSERT_EQ(host->fakeWorkspace->tabs.back().info.type, "vexo.session");
    // The same tab id now holds the terminal's state: the swap happens in place, and the thread's
    // model, permission mode and effort travel along.
    std::optional<SessionTabMirror> mirror = decodeTabState<SessionTabMirror>(host->fakeWorkspace->state(tab.id));
    ASSERT_TRUE(mirror);
    EXPECT_EQ(*mirror, (SessionTabMirror{"t", "/proj/app", std::nullopt, "claude", "sonnet", "plan", "high"}));

    // Focuses the tab with its current type, so that the next toggle starts from the terminal
    // side.
    refocus(tab.id);
    const std::int64_t focusing = store->focusComposer.peek();
    store->toggleTerminal();
    EXPECT_EQ(host->fakeWorkspace->tabs.back().info.type, "chat.chat");
    EXPECT_EQ(decodeTabState<ChatTabState>(host->fakeWorkspace->state(tab.id)), (ChatTabState{"t", "/proj/app"}));
    EXPECT_EQ(store->focusComposer.peek(), focusing + 1);

    // A Codex thread's mirror has no Claude settings; a Copilot terminal and unreadable states stay.
    host->fakeSessions->setSessions({SessionInfo{"c", "codex", "/proj/c", std::nullopt, SessionActivity::idle()}});
    // No record was added for c, so its folder and agent can only come from the session.
    TabInfo codexTab = focus("chat.chat", R"({"thread":"c"})");
    store->toggleTerminal();
    EXPECT_EQ(decodeTabState<SessionTabMirror>(host->fakeWorkspace->state(codexTab.id)),
              (SessionTabMirror{"c", "/proj/c", std::nullopt, "codex"}));
    // The first state is readable but belongs to Copilot, the second cannot be decoded at all.
    for (const char* state : {R"({"thread":"k","folder":"/k","agent":"copilot"})", "not json"}) {
        TabInfo other = focus("vexo.session", state);
        store->toggleTerminal();
        // Compares the raw text, so even a harmless re-encoding of the state would fail.
        EXPECT_EQ(stateOf(other.id), state);
        EXPECT_EQ(host->fakeWorkspace->tabs.back().info.type, "vexo.session");
    }
}

}  // namespace
}  // namespace vexo::parley

// Tests of the chat store against the fake host: start-up from storage and core settings, the
// records under "meta" (one bad entry kept, an unreadable table set aside, trimming), the thread
// list, scoped items and projects, and routes per tab type.

#include "Store/ChatStore.h"

#include "Kit/Coding.h"
#include "Kit/ProjectSections.h"
#include "Kit/Threads.h"

#include "Testing/FakeHost.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::parley {
namespace {

using namespace std::chrono_literals;

// Storage holds raw bytes, so this and the function below copy characters one for one. That lets
// the tests compare stored JSON as exact text.
Data bytesOf(std::string_view text) { return Data(text.begin(), text.end()); }
std::string textOf(const Data& data) { return std::string(data.begin(), data.end()); }

// The fake services are members so that a test can fill them before calling start(), and the
// constructor hands them to the host first. The host and its storage outlive each store made on
// them.
struct ChatStoreHost : ::testing::Test {
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<testing::FakeThreads> threads = std::make_shared<testing::FakeThreads>();
    std::shared_ptr<testing::FakeProjects> projectList = std::make_shared<testing::FakeProjects>();
    std::shared_ptr<testing::FakePages> pages = std::make_shared<testing::FakePages>();
    std::shared_ptr<PluginScope> scope;

    ChatStoreHost() {
        host->threadsService = threads;
        host->projectsService = projectList;
        host->pagesService = pages;
    }
    // A test that never called start() has no scope to dispose.
    ~ChatStoreHost() override {
        if (scope) scope->dispose();
    }

    // Ends the previous scope before making the next, so a second call acts like a restart: a new
    // store on the same host, with storage and settings as the first one left them.
    std::shared_ptr<ChatStore> start() {
        if (scope) scope->dispose();
        scope = host->makeScope("chat");
        return ChatStore::make(scope);
    }
    Date now() const { return fixture.clock->wallNow(); }
    // Looks only at this plugin's own keys, and returns nothing for a key that was never written,
    // which a test can tell from empty text.
    std::optional<std::string> stored(const std::string& key) const {
        auto found = host->storage.find({"chat", key});
        return found == host->storage.end() ? std::nullopt : std::optional(textOf(found->second));
    }
    // Changes a setting of the core, not of the chat plugin. Passing no value removes the setting,
    // which is not the same as setting it to an empty text.
    void core(const std::string& key, std::optional<std::string> value) {
        host->changeSetting("vexo", key, value ? std::optional(SettingValue::string(*value)) : std::nullopt);
    }
    ChatMeta record(std::string folder, Date created, std::optional<std::string> title = std::nullopt,
                    std::optional<std::string> prompt = std::nullopt) {
        return ChatMeta{std::move(folder), std::move(title), created, ChatSettings(), std::nullopt, {}, std::move(prompt),
                        std::nullopt};
    }
};

TEST_F(ChatStoreHost, FirstStartTakesCoreDefaultsAndLaterChangesFollow) {
    auto store = start();
    EXPECT_EQ(store->settings(), (ChatSettings{"bypassPermissions", "opus", "medium"}));
    // The first start also writes the settings it took. The comparison is of exact text, so the
    // order of the keys counts.
    EXPECT_EQ(stored("settings"), R"({"permissionMode":"bypassPermissions","model":"opus","effort":"medium"})");

    core("chat.effort", "high");
    core("chat.model", "sonnet");
    EXPECT_EQ(store->settings(), (ChatSettings{"bypassPermissions", "sonnet", "high"}));
    // After these four calls the settings are as before. The mode goes to plan and then to empty
    // and ends at bypassPermissions, removing the model leaves sonnet in place, and the shell
    // setting is none of the store's concern.
    core("chat.permissionMode", "plan");
    core("chat.permissionMode", "");
    core("chat.model", std::nullopt);
    core("shell", "zsh");
    EXPECT_EQ(store->settings(), (ChatSettings{"bypassPermissions", "sonnet", "high"}));

    // An equal assignment still writes.
    host->storage.clear();
    // Storage was emptied just before, so a value found afterwards can only come from this call.
    store->setSettings(store->settings());
    EXPECT_TRUE(stored("settings"));
}

TEST_F(ChatStoreHost, StoredSettingsWinAtStartAndACoreDefaultOfDefaultWritesNothing) {
    // Set before the store starts, as start-up reads it. The result equals plain ChatSettings(),
    // and then nothing is stored.
    host->settings[{"vexo", "chat.permissionMode"}] = SettingValue::string("default");
    auto fresh = start();
    EXPECT_EQ(fresh->settings(), ChatSettings());
    EXPECT_FALSE(stored("settings"));

    host->storage[{"chat", "settings"}] = bytesOf(R"({"permissionMode":"acceptEdits","model":"haiku","effort":"low"})");
    // The core now names another model, yet the complete stored record wins and haiku stays.
    host->settings[{"vexo", "chat.model"}] = SettingValue::string("opus");
    EXPECT_EQ(start()->settings(), (ChatSettings{"acceptEdits", "haiku", "low"}));

    // Without its effort the stored record cannot be read and is dropped as a whole. Neither
    // acceptEdits nor haiku survives; all three values come from the core and the defaults
    // instead.
    host->storage[{"chat", "settings"}] = bytesOf(R"({"permissionMode":"acceptEdits","model":"haiku"})");
    EXPECT_EQ(start()->settings(), (ChatSettings{"default", "opus", "medium"}));
}

TEST_F(ChatStoreHost, OneBadRecordIsKeptAsStoredAndWrittenBack) {
    // Slashes are written as \/ because the encoder escapes them; only then can the saved text
    // match this one exactly.
    const std::string good =
        R"("a":{"folder":"\/w","created":1.5,"settings":{"permissionMode":"default","model":"opus","effort":"medium"},"attachments":[]})";
    // Lacks the settings and the attachments, so it does not decode as a record although it is
    // valid JSON.
    const std::string bad = R"("b":{"folder":"\/x","created":2})";
    // The bad record stands first here but second in the text expected after saving, since the
    // records are written in the order of their keys.
    host->storage[{"chat", "meta"}] = bytesOf("{" + bad + "," + good + "}");
    auto store = start();
    ASSERT_EQ(store->meta.peek().size(), 1u);
    EXPECT_EQ(store->meta.peek().at("a").folder, "/w");
    // The readable records are encoded anew while the bad one is put back with its stored content,
    // so saving loses nothing that could not be read.
    store->saveMeta();
    EXPECT_EQ(stored("meta"), "{" + good + "," + bad + "}");
    ASSERT_FALSE(host->logLines.empty());
    EXPECT_EQ(host->logLines.back().event, "chat.meta");
}

TEST_F(ChatStoreHost, AMetaThatIsNoObjectIsSetAsideBeforeTheFirstSave) {
    host->storage[{"chat", "meta"}] = bytesOf(R"(["not", "records"])");
    auto store = start();
    EXPECT_TRUE(store->meta.peek().empty());
    // The copy is made at start-up, before any save could replace the table. The save that follows
    // writes an empty object under "meta" and leaves the copy alone.
    EXPECT_EQ(stored("meta.unreadable"), R"(["not", "records"])");
    store->saveMeta();
    EXPECT_EQ(stored("meta"), "{}");
    EXPECT_EQ(stored("meta.unreadable"), R"(["not", "records"])");
}

TEST_F(ChatStoreHost, SavingKeepsTheNewest400Records) {
    auto store = start();
    std::map<std::string, ChatMeta> records;
    // Each record is an hour older than the one before, so t400 is the oldest. It is not the last
    // by key, where t99 sorts behind it, which shows that the date decides what is dropped.
    for (int i = 0; i < 401; ++i) records["t" + std::to_string(i)] = record("/w", now() - std::chrono::hours(i));
    store->meta.set(records);
    store->saveMeta();
    // The trimming reaches the records in memory, not just the text that is stored.
    EXPECT_EQ(store->meta.peek().size(), 400u);
    EXPECT_FALSE(store->meta.peek().contains("t400"));
}

TEST_F(ChatStoreHost, ThreadListMergesPublishedAndFreshStoredThreads) {
    const Date t0 = now() - 3600s;
    // Two sessions share one ID. The first is kept, so the folder is /s and the activity is
    // working.
    host->fakeSessions->sessions = {SessionInfo{SessionID("run"), "claude", "/s", "a", SessionActivity::working()},
                                    SessionInfo{SessionID("run"), "claude", "/dup", "b", SessionActivity::idle()}};
    // These are an hour old, and all but codex1 appear in the list. "away" has no folder of its
    // own and takes it from the stored record.
    threads->published["strands"] = {
        ThreadSummary{"codex1", "codex", "C", "/c", t0 + 50s, std::nullopt, std::nullopt},
        ThreadSummary{"run", "claude", "Published", "/p", t0, std::nullopt, SessionActivity::idle()},
        ThreadSummary{"away", "claude", "Away", std::nullopt, t0, std::nullopt, SessionActivity::working()},
        ThreadSummary{"late", "claude", "Late", "/l", t0 + 10s, std::nullopt, std::nullopt},
    };
    // Records fill gaps and add threads not published yet, as long as they are younger than 600 s:
    // "fresh" at 599 s is listed and "old" at 600 s is not. For "run" the record's title replaces
    // the published one. A thread without a title takes the first line with text from its prompt,
    // and without a prompt it reads "New thread".
    host->storage[{"chat", "meta"}] = encodeJSON(std::map<std::string, ChatMeta>{
        {"away", record("/stored", t0)},
        {"run", record("/m", t0, "Mine")},
        {"fresh", record("/f", now() - 599s, std::nullopt, "\n  First line\nsecond")},
        {"blank", record("/b", now() - 1s)},
        {"old", record("/o", now() - 600s, "Old")},
    });
    auto store = start();
    EXPECT_EQ(store->sessions.peek().at(SessionID("run")).folder, "/s");

    // Newest first; the two threads at t0 follow in the order they were published. "run" combines
    // three sources: its title from the record, its folder from the published summary and its
    // activity from the session. The last field is true only for "away", which is working by its
    // summary but is not among the host's sessions.
    std::vector<ChatItem> expected = {
        ChatItem{"blank", "New thread", "/b", now() - 1s, std::nullopt, false},
        ChatItem{"fresh", "First line", "/f", now() - 599s, std::nullopt, false},
        ChatItem{"late", "Late", "/l", t0 + 10s, std::nullopt, false},
        ChatItem{"run", "Mine", "/p", t0, SessionActivity::working(), false},
        ChatItem{"away", "Away", "/stored", t0, SessionActivity::working(), true},
    };
    EXPECT_EQ(store->items.peek(), expected);

    fixture.clock->advance(1s);
    int told = 0;
    rt::Off off = store->items.onChange([&] { ++told; });
    store->rebuild();
    ASSERT_EQ(store->items.peek().size(), 4u);  // "fresh" reached 600 s
    EXPECT_EQ(store->items.peek()[1].id, "late");
    store->rebuild();
    // Two rebuilds but one notice: the second gave an equal list, and an equal list is not
    // announced.
    EXPECT_EQ(told, 1);
    // The callback refers to a local variable that goes away before the store does, so the
    // subscription ends here.
    off();
}

TEST_F(ChatStoreHost, ScopedItemsAndProjectsHoldFoldersWhateverTheirCase) {
    // The first project is marked true and is left out of the list below. The other two are nested
    // and differ in case.
    projectList->projects = {Project{"/w", true}, Project{"/Code/app", false}, Project{"/code/app/sub", false}};
    projectList->focusedFolder = "/code/app";
    // "in" lies below the focused folder once case is ignored. "next" shares its leading
    // characters but is a different folder, as a match has to end at a slash. "lead" lies in the
    // folder but leads the project, and "none" has no folder at all.
    threads->published["strands"] = {
        ThreadSummary{"in", "claude", "In", "/CODE/App/x", now(), std::nullopt, std::nullopt},
        ThreadSummary{"next", "claude", "Next", "/code/apple", now(), std::nullopt, std::nullopt},
        ThreadSummary{"lead", "claude", "Lead", "/code/app", now(), std::nullopt, std::nullopt},
        ThreadSummary{"none", "claude", "None", std::nullopt, now(), std::nullopt, std::nullopt},
    };
    // The store's leads, published when it starts.
    host->storage[{"chat", "leads"}] = bytesOf(R"({"/code/app":"lead"})");
    auto store = start();
    EXPECT_EQ(store->projects.peek(), (std::vector<Project>{{"/Code/app", false}, {"/code/app/sub", false}}));
    // The focused project keeps the spelling of the focused folder, while the list keeps the
    // spelling of the project.
    EXPECT_EQ(store->focused.peek(), (Project{"/code/app", false}));
    std::vector<ChatItem> scoped = store->scopedItems();
    ASSERT_EQ(scoped.size(), 1u);
    EXPECT_EQ(scoped[0].id, "in");
    // The leads are shared by the whole process, so they are emptied for the tests that follow.
    ProjectLeads::shared()->publish({});

    // Both /Code/app and /code/app/sub contain this folder; the deeper one wins. A match in
    // another case, as below, returns the project's own spelling.
    EXPECT_EQ(store->project("/code/app/sub/deep"), (Project{"/code/app/sub", false}));
    EXPECT_EQ(store->project("/CODE/APP"), (Project{"/Code/app", false}));
    EXPECT_EQ(store->project("/elsewhere"), std::nullopt);
    EXPECT_EQ(store->project(std::nullopt), std::nullopt);

    std::int64_t titles = store->titles.peek();
    store->projectsChanged();
    EXPECT_EQ(store->titles.peek(), titles + 1);
}

TEST_F(ChatStoreHost, RoutesFollowTheFocusedTabByType) {
    projectList->focusedFolder = "/proj";
    auto store = start();
    // With no tab focused yet, the route is a new thread in the focused project's folder.
    EXPECT_EQ(store->route.peek(), ChatRoute::newThread("/proj"));
    EXPECT_TRUE(store->pageShown.peek());
    EXPECT_EQ(store->currentPage.peek(), "vexo.stage");

    struct Case {
        const char* type;
        std::optional<std::string> state;
        ChatRoute expected;
    };
    // A thread tab without a thread falls back to a new thread in the focused folder. A new-thread
    // tab names its own folder, and if its state is missing or unreadable it has no folder rather
    // than /proj. A session tab needs both a thread and an agent that can be drawn. A tab of
    // another type is not read for a thread, even if its state has one.
    const Case cases[] = {
        {"chat.chat", R"({"thread":"t1"})", ChatRoute::thread("t1")},
        {"chat.chat", "{}", ChatRoute::newThread("/proj")},
        {"chat.new", R"({"folder":"/n"})", ChatRoute::newThread("/n")},
        {"chat.new", "not json", ChatRoute::newThread()},
        {"chat.new", std::nullopt, ChatRoute::newThread()},
        {"vexo.session", R"({"thread":"t2","folder":"/f","agent":"codex"})", ChatRoute::thread("t2")},
        {"vexo.session", R"({"thread":"t3","folder":"/f","agent":"copilot"})", ChatRoute::newThread("/proj")},
        {"vexo.session", R"({"thread":"t4"})", ChatRoute::newThread("/proj")},
        {"notes.note", R"({"thread":"t5"})", ChatRoute::newThread("/proj")},
    };
    for (const Case& c : cases) {
        std::optional<Data> state = c.state ? std::optional(bytesOf(*c.state)) : std::nullopt;
        TabInfo tab{UUID::random(), c.type, ""};
        // The tab's description holds no state, only the workspace's entry does, so the entry must
        // be in place before the store is told of the focus.
        host->fakeWorkspace->tabs = {OpenTab{tab, state}};
        store->focusedTabChanged(tab);
        EXPECT_EQ(store->route.peek(), c.expected) << c.type << " " << c.state.value_or("(none)");
    }
    EXPECT_TRUE(ChatStore::drawn("claude"));
    EXPECT_FALSE(ChatStore::drawn("copilot"));
    EXPECT_FALSE(ChatStore::drawn(std::nullopt));
}

TEST_F(ChatStoreHost, AMoveUpdatesTheStoredFolderAndEndsWithTheScope) {
    host->storage[{"chat", "meta"}] = encodeJSON(std::map<std::string, ChatMeta>{{"t", record("/a", now())}});
    auto store = start();
    scope->announceThreadMoved("t", "/b");
    EXPECT_EQ(store->meta.peek().at("t").folder, "/b");
    EXPECT_NE(stored("meta")->find(R"("folder":"\/b")"), std::string::npos);
    // The thread is not published; it is listed because its record was only just created.
    EXPECT_EQ(store->items.peek().at(0).folder, "/b");

    // The scope goes first, then the last reference held here. If the weak pointer has expired, no
    // listener or callback still holds the store.
    scope->dispose();
    std::weak_ptr<ChatStore> weak = store;
    store.reset();
    EXPECT_TRUE(weak.expired());
    // Both calls would have reached the store before. There is nothing to compare afterwards: the
    // test is that they run without touching the store that is gone.
    threads->publish({}, "strands");
    core("chat.model", "haiku");
}

}  // namespace
}  // namespace vexo::parley

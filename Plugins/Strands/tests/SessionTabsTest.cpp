// Tests of the model's following of the host's session tabs: tab states, open threads, the
// selection that follows focus, and the titles given to sessions.

#include "ModelFixture.h"
#include "TestSupport/Bytes.h"

#include <gtest/gtest.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;
namespace line = testing::line;

using vexo::testing::bytes;

// Builds workspace tabs from JSON state and checks what the model derives from them: the open
// threads, the thread a tab names, the selection after a focus change and the titles sent to the
// host. The tabs are put on the fake workspace before the model starts, so its first pass already
// sees them. Later changes to the list are followed by setSessions(), which makes the model look
// again. A state of nullopt gives a tab without saved data, which is a different case from data
// that does not decode.
OpenTab sessionTab(std::optional<std::string_view> state, std::string type = "vexo.session") {
    return OpenTab{TabInfo{UUID::random(), std::move(type), "tab"},
                   state ? std::optional(bytes(*state)) : std::nullopt};
}

TEST(SessionTabState, DecodesThreadWithOptionalFolderAndTitle) {
    EXPECT_EQ(SessionTabState::decode(bytes(R"({"thread":"t1"})")), (SessionTabState{"t1", std::nullopt, std::nullopt}));
    // A null title counts as absent, and unknown keys are ignored whatever their type.
    EXPECT_EQ(SessionTabState::decode(bytes(R"({"thread":"t1","folder":"/w","title":null,"agent":"claude","x":[1]})")),
              (SessionTabState{"t1", "/w", std::nullopt}));
    // In turn: a thread of the wrong type, no thread, an optional field of the wrong type, JSON
    // that is not an object, and text that is not JSON. One bad field rejects the whole state.
    for (std::string_view bad : {R"({"thread":7})", R"({"folder":"/w"})", R"({"thread":"t","folder":3})", "[]", "nope"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SessionTabState::decode(bytes(bad)));
    }
    EXPECT_FALSE(SessionTabState::decode(std::nullopt));
    // An absent title is left out instead of being written as null, and slashes are escaped.
    Data encoded = encodeJSON(SessionTabState{"t", "/w", std::nullopt});
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), R"({"thread":"t","folder":"\/w"})");
}

TEST(SessionTabs, OpenThreadsAndTheSelectionFollowTheTabs) {
    ModelFixture f;
    auto& tabs = f.host->fakeWorkspace->tabs;
    // Two tabs on "a" count once. The last three add nothing: no state, a numeric thread, and a
    // tab of another type whose state would otherwise name "c".
    tabs = {sessionTab(R"({"thread":"a"})"), sessionTab(R"({"thread":"a"})"), sessionTab(R"({"thread":"b"})"),
            sessionTab(std::nullopt), sessionTab(R"({"thread":5})"), sessionTab(R"({"thread":"c"})", "chat.chat")};
    ThreadsModel& model = f.started();
    EXPECT_EQ(model.openHere().peek(), (std::set<std::string>{"a", "b"}));

    f.host->fakeWorkspace->setFocusedTab(tabs[2].info);
    EXPECT_EQ(model.selection().peek(), (std::set<std::string>{"b"}));
    EXPECT_EQ(model.thread(tabs[2].info), "b");
    EXPECT_EQ(model.thread(tabs[3].info), std::nullopt);  // no state
    EXPECT_EQ(model.thread(tabs[5].info), std::nullopt);  // another type
    EXPECT_EQ(model.thread(TabInfo{UUID::random(), "vexo.session", "gone"}), std::nullopt);

    // A tab without a thread clears a single selection ...
    f.host->fakeWorkspace->setFocusedTab(tabs[4].info);
    EXPECT_TRUE(model.selection().peek().empty());
    // ... but keeps a selection of several threads.
    model.userSelected({"a", "b", "c"});
    // This tab's state names "c", but its type keeps it from being a session tab, so focusing it
    // is like focusing a tab without a thread.
    f.host->fakeWorkspace->setFocusedTab(tabs[5].info);
    EXPECT_EQ(model.selection().peek().size(), 3u);
    f.host->fakeWorkspace->setFocusedTab(std::nullopt);
    EXPECT_EQ(model.selection().peek().size(), 3u);
}

TEST(SessionTabs, OpenThreadsGetTheirTitleOnceEachTimeItChanges) {
    ModelFixture f;
    auto file = f.home.transcript("/w/app", "a", {line::typedPrompt("first title")}, f.now() - 5s);
    f.home.transcript("/w/app", "closed", {line::typedPrompt("not open")}, f.now() - 6s);
    f.host->fakeWorkspace->tabs = {sessionTab(R"({"thread":"a"})")};
    ThreadsModel& model = f.started();
    // Both transcripts have a title, but only the one with an open tab has it sent.
    EXPECT_EQ(f.sessions->titles, (std::vector<std::pair<std::string, SessionID>>{{"first title", "a"}}));

    // Merging again with nothing changed must not send the title a second time.
    model.merge();
    EXPECT_EQ(f.sessions->titles.size(), 1u);

    testing::ClaudeHome::append(file, line::customTitle("Second title", "a") + "\n", f.now());
    // The appended record is only seen once the source has read the file again, which takes the
    // refresh and the second of loop time.
    model.source()->refresh();
    f.advanceAndSettle(1s);
    EXPECT_EQ(f.sessions->titles.back(), (std::pair<std::string, SessionID>{"Second title", "a"}));
    EXPECT_EQ(f.sessions->titles.size(), 2u);

    // Closing and reopening the tab with an unchanged title sends nothing.
    f.host->fakeWorkspace->tabs.clear();
    // Run between the two edits so that the model sees the tab gone before it comes back. The
    // title last sent has to be remembered across that gap.
    f.sessions->setSessions({});
    f.host->fakeWorkspace->tabs = {sessionTab(R"({"thread":"a"})")};
    f.sessions->setSessions({});
    EXPECT_EQ(model.openHere().peek(), (std::set<std::string>{"a"}));
    EXPECT_EQ(f.sessions->titles.size(), 2u);
}

}  // namespace
}  // namespace vexo::strands

// Tests of the details model: which thread it shows, one read at a time with stale answers
// dropped, the cache of recent threads, the stored expanded groups, the paced git refresh and the
// folder watch that asks for reads.

#include "ModelFixture.h"

#include "Base/UserFolders.h"
#include "TestSupport/GiveUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace vexo::dossier {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;
using Shown = DetailsModel::Shown;

DetailsModel::Snapshot snapshotOf(const std::string& transcript) {
    DetailsModel::Snapshot snapshot;
    snapshot.transcript = transcript;
    return snapshot;
}

TEST_F(ModelFixture, ShowsTheFocusedThreadTabElseTheStagesThread) {
    const TabInfo session = tab(DetailsModel::sessionType, R"({"thread":"s1","agent":"claude"})", "Session");
    const TabInfo lonelyChat = tab(DetailsModel::chatType, R"({"thread":"c1"})", "Lonely");
    const TabInfo chat = tab(DetailsModel::chatType, R"({"thread":"c2"})", "Chat");
    const TabInfo broken = tab(DetailsModel::sessionType, R"({"thread":7})", "Broken");
    const TabInfo notes = tab("notes.note", std::nullopt, "Notes");
    threads->publish({ThreadSummary{"c2", "claude", "Chat", "/w/c2", Date(), std::nullopt, std::nullopt}}, "threads");

    // A session tab's folder is taken as it stands; a chat tab's comes from the thread list, else home.
    model->focus(session);
    EXPECT_EQ(model->shown().get(), (Shown{"s1", std::nullopt, "Session", session.id}));
    model->focus(lonelyChat);
    EXPECT_EQ(model->shown().get(), (Shown{"c1", base::homeFolder().string(), "Lonely", lonelyChat.id}));
    model->focus(chat);
    EXPECT_EQ(model->shown().get(), (Shown{"c2", "/w/c2", "Chat", chat.id}));

    // Another tab while the stage shows the same thread keeps it, with its tab's new title.
    workspace().stageThreadAnswer = "c2";
    workspace().tabs[2].info.title = "Chat, renamed";
    model->focus(notes);
    EXPECT_EQ(model->shown().get(), (Shown{"c2", "/w/c2", "Chat, renamed", chat.id}));

    // Its tab closed: the first thread tab of the stage's thread takes over.
    workspace().tabs.erase(workspace().tabs.begin() + 2);
    const TabInfo again = tab(DetailsModel::sessionType, R"({"thread":"c2"})", "Again");
    model->focus(broken);
    EXPECT_EQ(model->shown().get(), (Shown{"c2", "/w/c2", "Again", again.id}));

    workspace().stageThreadAnswer.reset();
    model->focus(std::nullopt);
    EXPECT_EQ(model->shown().get(), std::nullopt);
}

TEST_F(ModelFixture, ReadsOneAtATimeAndKeepsOnlyTheShownThreadsAnswer) {
    const TabInfo first = tab(DetailsModel::sessionType, R"({"thread":"t1","folder":"/w"})");
    const TabInfo second = tab(DetailsModel::sessionType, R"({"thread":"t2"})");
    model->focus(first);
    ASSERT_EQ(reader->reads.size(), 1u);
    EXPECT_EQ(reader->reads[0].folder, "/w");
    for (int i = 0; i < 10; ++i) model->reload();
    EXPECT_EQ(reader->reads.size(), 1u);
    answer(0, snapshotOf("/a/t1.jsonl"));
    EXPECT_TRUE(model->loaded().get());
    ASSERT_EQ(reader->reads.size(), 2u) << "ten reloads during a read make one more";
    EXPECT_EQ(reader->reads[1].known, std::filesystem::path("/a/t1.jsonl"));
    answer(1, snapshotOf("/a/t1.jsonl"));
    EXPECT_EQ(reader->reads.size(), 2u);

    // The same thread in a second tab counts as a switch; an answer that comes back after the
    // switch never reaches the snapshot, and the shown thread is read at once.
    model->reload();
    model->focus(second);
    EXPECT_FALSE(model->loaded().get());
    answer(2, snapshotOf("/a/t1.jsonl"));
    EXPECT_EQ(model->snapshot().get(), DetailsModel::Snapshot());
    ASSERT_EQ(reader->reads.size(), 4u);
    EXPECT_EQ(reader->reads[3].id, "t2");
    answer(3, snapshotOf("/a/t2.jsonl"));
    EXPECT_EQ(model->snapshot().get(), snapshotOf("/a/t2.jsonl"));
}

TEST_F(ModelFixture, RemembersTheLast24ThreadsShown) {
    std::vector<TabInfo> tabs;
    for (int i = 0; i < 25; ++i) {
        tabs.push_back(tab(DetailsModel::sessionType, R"({"thread":"t)" + std::to_string(i) + R"("})"));
        model->focus(tabs.back());
        answer(reader->reads.size() - 1, snapshotOf("/a/t" + std::to_string(i)));
    }
    model->focus(tabs[0]);
    EXPECT_FALSE(model->loaded().get()) << "the 25th thread remembered evicts the first";
    EXPECT_EQ(model->snapshot().get(), DetailsModel::Snapshot());
    model->focus(tabs[1]);
    EXPECT_TRUE(model->loaded().get());
    EXPECT_EQ(model->snapshot().get(), snapshotOf("/a/t1"));
}

TEST_F(ModelFixture, StoresTheExpandedGroupsSortedAndReadsThemBack) {
    model->setExpanded({"Tools"});
    model->setExpanded({"Tools", "Links"});
    const Data& stored = host->storage.at({"details", "expanded"});
    EXPECT_EQ(std::string(stored.begin(), stored.end()), R"(["Links","Tools"])");
    auto next = DetailsModel::make(scope, reader);
    EXPECT_EQ(next->expanded().get(), (std::set<std::string>{"Links", "Tools"}));

    host->storage[{"details", "expanded"}] = Data{'{'};
    EXPECT_TRUE(DetailsModel::make(scope, reader)->expanded().get().empty());
}

TEST_F(ModelFixture, ReadsEverySecondRunGitAtMostEveryThreeSeconds) {
    const TabInfo first = tab(DetailsModel::sessionType, R"({"thread":"t1","folder":"/w"})");
    model->focus(first);
    answer(0);
    ASSERT_EQ(reader->gitRuns.size(), 1u);
    EXPECT_EQ(reader->gitRuns[0].folder, "/w");
    GitStatus dirty;
    dirty.modified = 2;
    answerGit(0, dirty);
    EXPECT_EQ(model->git().get(), dirty);

    std::vector<int> startedAt{0};
    for (int second = 1; second <= 10; ++second) {
        loop.loop.advance(1s);
        if (reader->gitRuns.size() > startedAt.size()) {
            startedAt.push_back(second);
            answerGit(reader->gitRuns.size() - 1, dirty);
        }
        model->reload();
        answer(reader->reads.size() - 1);
    }
    EXPECT_EQ(startedAt, (std::vector<int>{0, 3, 6, 9}));

    // A thread switch while git runs: the old folder's answer is dropped and the new one is asked
    // as soon as the run ended.
    loop.loop.advance(5s);
    model->reload();
    answer(reader->reads.size() - 1);
    const std::size_t running = reader->gitRuns.size() - 1;
    const TabInfo second = tab(DetailsModel::sessionType, R"({"thread":"t2","folder":"/v"})");
    model->focus(second);
    EXPECT_EQ(model->git().get(), std::nullopt);
    answer(reader->reads.size() - 1);
    answerGit(running, dirty);
    EXPECT_EQ(model->git().get(), std::nullopt);
    ASSERT_EQ(reader->gitRuns.size(), running + 2);
    EXPECT_EQ(reader->gitRuns.back().folder, "/v");
}

TEST_F(ModelFixture, FileEventsOfTheShownTranscriptOrTheRegistryAskForARead) {
    const std::filesystem::path folder = scratch.folder("claude/projects/-w");
    scratch.folder("claude/sessions");
    const TabInfo shown = tab(DetailsModel::sessionType, R"({"thread":"t1","folder":"/w"})");
    model->focus(shown);
    answer(0, snapshotOf((folder / "t1.jsonl").string()));

    // The watch runs on real file events and the loop's manual clock: wait for both. A read that
    // must not come is waited for one second of real time; one that must, until it comes.
    auto settle = [&](std::size_t reads, std::chrono::milliseconds patience = vexo::testing::kGiveUp) {
        for (const auto givenUp = std::chrono::steady_clock::now() + patience;
             reader->reads.size() < reads && std::chrono::steady_clock::now() < givenUp;) {
            std::this_thread::sleep_for(10ms);
            loop.loop.advance(100ms);
        }
        return reader->reads.size();
    };
    std::ofstream(folder / "other.jsonl") << "{}\n";
    EXPECT_EQ(settle(2, 1s), 1u) << "another transcript in the folder";
    std::ofstream(folder / "t1.jsonl") << "{}\n";
    EXPECT_EQ(settle(2), 2u);
    answer(1, snapshotOf((folder / "t1.jsonl").string()));
    std::ofstream(scratch.path() / "claude/sessions/123.json") << "{}";
    EXPECT_EQ(settle(3), 3u);

    // Showing nothing stops the watch.
    answer(2, snapshotOf((folder / "t1.jsonl").string()));
    model->focus(std::nullopt);
    std::ofstream(folder / "t1.jsonl") << "{}\n{}\n";
    EXPECT_EQ(settle(4, 1s), 3u);
}

TEST_F(ModelFixture, WhileTheAgentsFoldersAreMissingTheThreadIsReadAgainUntilTheyAreWatched) {
    model->focus(tab(DetailsModel::sessionType, R"({"thread":"t1","folder":"/w"})"));
    answer(0);
    loop.loop.advance(DetailsModel::missingFolderRetry - 100ms);
    EXPECT_EQ(reader->reads.size(), 1u);
    loop.loop.advance(100ms);
    ASSERT_EQ(reader->reads.size(), 2u) << "nothing to watch yet: read again";

    // The agent makes its folders: the next read watches them and stops asking on its own.
    scratch.folder("claude/projects");
    scratch.folder("claude/sessions");
    answer(1);
    loop.loop.advance(3 * DetailsModel::missingFolderRetry);
    EXPECT_EQ(reader->reads.size(), 2u);
    std::ofstream(scratch.path() / "claude/sessions/7.json") << "{}";
    for (const auto givenUp = std::chrono::steady_clock::now() + vexo::testing::kGiveUp;
         reader->reads.size() < 3 && std::chrono::steady_clock::now() < givenUp;) {
        std::this_thread::sleep_for(10ms);
        loop.loop.advance(100ms);
    }
    EXPECT_EQ(reader->reads.size(), 3u) << "the registry made later is watched";
}

}  // namespace
}  // namespace vexo::dossier

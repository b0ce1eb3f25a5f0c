// Tests of the details panel's actions: links and files opened in a tab or with the system,
// pictures in a preview pane with their gallery, folders revealed, and the reference, resume
// command and copy.

#include "ModelFixture.h"

#include "Kit/PreviewState.h"
#include "Kit/URL.h"

#include "Base/UserFolders.h"
#include "UI/ModifierKeys.h"
#include "UI/Services/Opener.h"
#include "UI/Services/Pasteboard.h"

#include <gtest/gtest.h>

namespace vexo::dossier {
namespace {

using testing::ModelFixture;
using ui::EventModifiers;

// Drives the panel's model through its actions and checks what reached the workspace and what
// reached the system opener. The fixture installs a shared opener that records each argument list
// in system and reports success. showThread focuses a session tab and answers the newest read,
// which is how a snapshot with pictures gets into the model, so a test that expects a gallery has
// to call it before opening a picture.
struct ActionsFixture : ModelFixture {
    std::vector<std::vector<std::string>> system;  // what the opener ran

    void SetUp() override {
        ModelFixture::SetUp();
        ui::Opener::setShared(std::make_shared<ui::Opener>([this](ui::Opener::Program program, auto done) {
            system.push_back(program.argv);
            done(true);
        }));
    }
    void TearDown() override {
        // The opener's function points at this fixture, so it has to be gone before the fixture
        // is.
        ui::Opener::setShared(nullptr);
        ModelFixture::TearDown();
    }

    // Shows a thread whose snapshot lists the pictures.
    void showThread(std::vector<std::string> images, std::optional<std::string> folder = "/w") {
        std::string state = R"({"thread":"t1")";
        // Without a folder the state is just {"thread":"t1"}. The path goes in unescaped, so it
        // must not contain a quote or a backslash.
        if (folder) state += R"(,"folder":")" + *folder + "\"";
        model->focus(tab(DetailsModel::sessionType, state + "}", "Fix the login"));
        DetailsModel::Snapshot snapshot;
        snapshot.images = std::move(images);
        // Focusing is expected to have queued a read, and the last one in the list is the one to
        // answer.
        answer(reader->reads.size() - 1, std::move(snapshot));
    }
    std::string text(const Data& data) { return std::string(data.begin(), data.end()); }
};

TEST_F(ActionsFixture, OpensWebLinksAndFilesInATabOrWithTheSystemAndNothingElse) {
    const std::string file = scratch.file("notes.md", "# notes").string();
    struct Case {
        std::string url;
        EventModifiers keys;
        bool hostTakesIt;
        bool toHost;
        bool toSystem;
    };
    // The second case has the host asked first and the system only after it declines. The third
    // has Option skip a host that would have accepted. Schemes other than http, https and file
    // reach neither, even with Option held.
    const Case cases[] = {
        {"https://example.com/pull/1", EventModifiers::none, true, true, false},
        {"https://example.com/pull/1", EventModifiers::none, false, true, true},
        {"http://example.com", EventModifiers::option, true, false, true},
        {URL::fileURL(file).string(), EventModifiers::none, true, true, false},
        {"javascript:alert(1)", EventModifiers::none, true, false, false},
        {"ftp://example.com/a", EventModifiers::option, true, false, false},
    };
    for (const Case& c : cases) {
        workspace().openedURLs.clear();
        system.clear();
        workspace().openURLResult = c.hostTakesIt;
        // The keys count as held until the end of the loop body, so each case sees only its own.
        ui::HeldModifierKeys held(c.keys);
        model->open(URL(c.url));
        EXPECT_EQ(workspace().openedURLs.size(), c.toHost ? 1u : 0u) << c.url;
        EXPECT_EQ(system.size(), c.toSystem ? 1u : 0u) << c.url;
    }
}

TEST_F(ActionsFixture, PicturesOpenInAPreviewPaneThatStepsThroughTheThreadsPictures) {
    const std::string a = scratch.file("a.png", "png").string();
    const std::string gone = (scratch.path() / "gone.png").string();
    const std::string b = scratch.file("b.png", "png").string();
    const std::string other = scratch.file("other.png", "png").string();
    showThread({a, gone, b});
    // gone.png is named in the snapshot but was never written, so the expected gallery is a and b,
    // in the snapshot's order.
    const PreviewState gallery{URL::fileURL(b), std::nullopt, std::vector<URL>{URL::fileURL(a), URL::fileURL(b)}};

    // No preview pane yet: a new one to the right, with the existing pictures as its gallery.
    model->openImage(b, false);
    ASSERT_EQ(workspace().openTabCalls.size(), 1u);
    EXPECT_EQ(workspace().openTabCalls[0].type, "preview.preview");
    EXPECT_EQ(workspace().openTabCalls[0].placement, TabPlacement::splitRight);
    EXPECT_EQ(PreviewState::decode(workspace().openTabCalls[0].state), gallery);

    // A shown pane opened with a gallery is reused, and revealed.
    const TabInfo pane = tab(DetailsModel::previewType, text(*workspace().openTabCalls[0].state));
    // The pane carries the very state the model wrote above, gallery included; listing its id as
    // shown makes it a candidate for reuse.
    workspace().shownTabIDs.push_back(pane.id);
    model->openImage(a);
    EXPECT_EQ(workspace().openTabCalls.size(), 1u);
    EXPECT_EQ(workspace().revealedTabs, std::vector<UUID>{pane.id});
    // Stops the test here if the state does not decode, since the next line dereferences it.
    ASSERT_TRUE(PreviewState::decode(workspace().tabs.back().state));
    EXPECT_EQ(PreviewState::decode(workspace().tabs.back().state)->url, URL::fileURL(a));

    // Command asks for a new pane; a picture that is not the thread's has no gallery.
    {
        // The inner block lets go of Command before the Option part begins.
        ui::HeldModifierKeys held(EventModifiers::command);
        model->openImage(other);
    }
    ASSERT_EQ(workspace().openTabCalls.size(), 2u);
    EXPECT_EQ(PreviewState::decode(workspace().openTabCalls[1].state), (PreviewState{URL::fileURL(other), {}, {}}));
    // Decoding could not tell an empty gallery from an absent one by itself, so the written text
    // is searched for the key too.
    EXPECT_EQ(text(*workspace().openTabCalls[1].state).find("gallery"), std::string::npos);

    // Option hands it to the system viewer, unless the pane was chosen.
    ui::HeldModifierKeys held(EventModifiers::option);
    model->openImage(a);
    EXPECT_EQ(system, (std::vector<std::vector<std::string>>{{"xdg-open", a}}));
    // The second argument chooses the pane and outweighs the held Option key: the count of opened
    // tabs goes from 2 to 3.
    model->openImage(a, true);
    EXPECT_EQ(workspace().openTabCalls.size(), 3u);
}

TEST_F(ActionsFixture, APreviewPaneIsReusedWhenFocusedOnAPictureOrOpenedWithAGallery) {
    const std::string a = scratch.file("a.png", "png").string();
    showThread({a});
    const TabInfo page = tab(DetailsModel::previewType, R"({"url":"https://example.com"})");
    const TabInfo plain = tab(DetailsModel::previewType, R"({"url":")" + URL::fileURL(a).string() + "\"}");
    // Both panes are shown and neither has a gallery, so only the focus can make one of them
    // reusable.
    workspace().shownTabIDs = {page.id, plain.id};

    workspace().setFocusedTab(page);
    model->openImage(a);
    EXPECT_EQ(workspace().openTabCalls.size(), 1u) << "neither a web page nor an unfocused picture without gallery";

    workspace().setFocusedTab(plain);
    model->openImage(a);
    // This is still the one call from the first step: the picture now went into the focused pane
    // through replaceTab.
    EXPECT_EQ(workspace().openTabCalls.size(), 1u);
    EXPECT_EQ(std::ranges::count(workspace().calls, "replaceTab"), 1);
}

TEST_F(ActionsFixture, RevealsOnlyExistingFolders) {
    const std::string folder = scratch.folder("project").string();
    const std::string file = scratch.file("project/a.txt", "a").string();
    model->revealFolder(file);
    model->revealFolder(folder + "/missing");
    model->revealFolder("relative");
    // Checked once for all three: a file, a missing folder and a relative path must each start
    // nothing.
    EXPECT_TRUE(system.empty());
    model->revealFolder(folder);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].front(), "xdg-open");
}

TEST_F(ActionsFixture, ReferenceAndResumeCommandNameTheShownThread) {
    // Before any thread is shown there is nothing to name, and both give no value.
    EXPECT_FALSE(model->reference());
    EXPECT_FALSE(model->resumeCommand());
    const std::string home = base::homeFolder().string();
    showThread({}, home + "/my app");
    // The tilde stays outside the quotes, because a shell does not expand a quoted one. The
    // reference is meant for reading and shows the same path unquoted.
    EXPECT_EQ(model->resumeCommand(), "cd ~/'my app' && claude --resume t1");
    EXPECT_EQ(model->reference(), "Claude Code session (id t1): Fix the login. Folder: ~/my app");

    DetailsModel::Snapshot snapshot;
    snapshot.transcript = home + "/.claude/projects/-w/t1.jsonl";
    snapshot.live = Live{42, Live::Activity::idle, "fixer"};
    snapshot.detail = Transcript{};
    // The transcript's folder is expected to take the place of the one in the tab's state, in the
    // command as well as in the reference.
    snapshot.detail->cwd = "/srv/app";
    model->reload();
    answer(reader->reads.size() - 1, snapshot);
    EXPECT_EQ(model->resumeCommand(), "cd /srv/app && claude --resume t1");
    EXPECT_EQ(model->reference(), "Claude Code session \"fixer\" (id t1): Fix the login. Folder: /srv/app. "
                                  "Transcript: ~/.claude/projects/-w/t1.jsonl");

    ui::Pasteboard::general().clearContents();
    DetailsModel::copy("cd /srv/app");
    EXPECT_EQ(ui::Pasteboard::general().string(), "cd /srv/app");
}

TEST_F(ActionsFixture, ReferenceAndResumeCommandFollowTheThreadsAgent) {
    // The agent id in the published summary picks both the name in the reference and the form of
    // the resume command.
    host->fakeSessions->setAgents({{"claude", "Claude Code"}, {"codex", "Codex"}, {"copilot", "Copilot"}});
    threads->published["threads"] = {ThreadSummary{.id = "t1", .agent = "codex", .title = "Fix the login"}};
    showThread({}, "/srv/app");
    EXPECT_EQ(model->resumeCommand(), "cd /srv/app && codex resume t1");
    EXPECT_EQ(model->reference(), "Codex session (id t1): Fix the login. Folder: /srv/app");
    // Nothing is focused or reloaded in between: the next calls must pick up the changed agent
    // from the published list by themselves.
    threads->published["threads"] = {ThreadSummary{.id = "t1", .agent = "copilot", .title = "Fix the login"}};
    EXPECT_EQ(model->resumeCommand(), "cd /srv/app && copilot --session-id t1");
    EXPECT_EQ(model->reference(), "Copilot session (id t1): Fix the login. Folder: /srv/app");
}

}  // namespace
}  // namespace vexo::dossier

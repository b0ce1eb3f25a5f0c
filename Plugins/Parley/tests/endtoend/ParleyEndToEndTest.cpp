// The chat plug-in driving a real agent: the host with a private terminal core runs the fake agent,
// the plug-in lives in process on a scope of that host, and a thread goes from its first message
// through a permission question answered, a message held behind it, and one denied with an
// instruction; the composer starting a thread and sending a pasted picture; and a project's lead
// section whose first message starts the agent as the project's lead.

#include "PluginEndToEndFixture.h"

#include "Chat/Chat.h"
#include "Composer/Composer.h"
#include "Composer/SubmittingTextView.h"
#include "Lead/LeadSection.h"
#include "Lead/LeadStore.h"
#include "Plugin/Activation.h"
#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Drafts.h"
#include "Kit/PastedImages.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectSections.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"

#include "Images/Bitmap.h"

#include "UI/Driver.h"
#include "UI/NativeScrollView.h"
#include "UI/Services/Pasteboard.h"

#include "TestSupport/FileInspection.h"

#include <algorithm>

namespace vexo::parley {
namespace {

using namespace std::chrono_literals;
using host::testing::PluginEndToEnd;

// Runs threads against the fake agent and follows them through the chat's own state: its entries,
// its pending messages and the prompt it waits on. Each test starts the host, makes a plug-in
// scope on it and activates the chat store in that scope, then disposes of the scope at the end.
// The agent answers in its own time, so each step waits with until for the state it needs before
// the next one acts. The helpers here read that state; composerText reaches the text view that the
// composer tests type into.
class ParleyEndToEnd : public PluginEndToEnd {
protected:

    // The whole text has to be equal, so a reply that is still incomplete does not count.
    static bool hasReply(const Chat& chat, const std::string& text) {
        const auto& entries = chat.feed.entries.peek();
        return std::any_of(entries.begin(), entries.end(), [&](const transcripts::Entry& entry) {
            return entry.assistant() && entry.assistant()->text == text;
        });
    }
    // Null both when nothing is waited for and when the wait is not a parsed prompt. The pointer
    // leads into the chat's waiting value, so copy the prompt if it is needed after the loop runs
    // again.
    static const ScreenPrompt* prompt(const Chat& chat) {
        const auto& waiting = chat.waiting.peek();
        return waiting ? std::get_if<ScreenPrompt>(&waiting->value) : nullptr;
    }
    // Walks all entries and keeps the latest tool call, as a copy that later changes to the feed
    // do not touch.
    static std::optional<transcripts::Tool> lastTool(const Chat& chat) {
        std::optional<transcripts::Tool> found;
        for (const transcripts::Entry& entry : chat.feed.entries.peek())
            if (entry.tool()) found = *entry.tool();
        return found;
    }
};

TEST_F(ParleyEndToEnd, AThreadStartsAnswersItsAgentsQuestionsAndHoldsMessagesMeanwhile) {
    host::Host& host = startCoreHost();
    std::shared_ptr<PluginScope> scope = PluginScope::make("chat", host.shared_from_this(), std::nullopt);
    std::shared_ptr<ChatStore> store = activateChat(scope);

    store->start("hello", project().string(), {});
    ASSERT_EQ(store->chats.size(), 1u);
    std::shared_ptr<Chat> chat = store->chats.begin()->second;
    ASSERT_TRUE(until([&] { return hasReply(*chat, "Echo: hello"); }));
    const auto& entries = chat->feed.entries.peek();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const transcripts::Entry& entry) {
        return entry.user() && entry.user()->text == "hello";
    }));
    // The reply can be there before the turn is over. Waiting for an idle thread makes sure the
    // next message is sent at once and not kept behind this turn.
    ASSERT_TRUE(until([&] { return chat->pending.peek().empty() && !chat->isBusy(); }));

    // A command the agent asks about: the question waits, and a message meanwhile is held.
    chat->send("run: echo hi");
    ASSERT_TRUE(until([&] { return prompt(*chat) != nullptr; }));
    // A copy, because the loop runs several times before this prompt is answered below.
    ScreenPrompt question = *prompt(*chat);
    EXPECT_EQ(question.kind, ScreenPrompt::Kind::permission);
    EXPECT_EQ(question.title, "Bash command");
    ASSERT_EQ(question.options.size(), 3u);
    EXPECT_TRUE(question.amendable);
    chat->send("meanwhile");
    until([&] { return !chat->pending.peek().empty() && chat->pending.peek().back().held; });
    ASSERT_TRUE(chat->pending.peek().back().held);
    // Gives a message that was wrongly let through the time to reach the terminal; reading the
    // screen at once could miss it.
    loop.advance(1s);
    loop.runUntilIdle();
    // The chat's id is also the id of its terminal session.
    std::optional<std::string> screen = await(host.sessions()->screen(SessionID(chat->id)));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->find("meanwhile"), std::string::npos) << *screen;

    // Yes: the tool runs, then the held message goes and is answered.
    chat->answer(question, question.options[0], std::nullopt);
    // Waiting for this reply covers both steps, as the held message can only be answered once the
    // command has been allowed and the turn has gone on.
    ASSERT_TRUE(until([&] { return hasReply(*chat, "Echo: meanwhile"); }));
    std::optional<transcripts::Tool> tool = lastTool(*chat);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->command, "echo hi");
    EXPECT_EQ(tool->result, "hi");
    EXPECT_FALSE(tool->failed);
    // The prompt must be gone too, or the wait after the next command could be met by the old one.
    ASSERT_TRUE(until([&] { return chat->pending.peek().empty() && !chat->waiting.peek(); }));

    // No, with an instruction: the agent gets it as the typed text of its refusal.
    chat->send("run: rm -r build");
    ASSERT_TRUE(until([&] { return prompt(*chat) != nullptr; }));
    // The prompt is used straight away, with no run of the loop in between, so no copy is needed
    // here.
    chat->deny(*prompt(*chat), "use printf");
    ASSERT_TRUE(until([&] { return hasReply(*chat, "Understood: use printf"); }));
    tool = lastTool(*chat);
    ASSERT_TRUE(tool && tool->result);
    // A refused command still leaves a tool entry, marked as failed and with the instruction
    // inside its result.
    EXPECT_TRUE(tool->failed);
    EXPECT_NE(tool->result->find("use printf"), std::string::npos) << *tool->result;
    EXPECT_FALSE(chat->error.peek());

    scope->dispose();
    // The chat is still held by this test, so it can be asked after the scope is gone whether its
    // feed has stopped.
    EXPECT_TRUE(chat->feed.isStopped());
}

// The composer's text view inside a rendered composer.
std::shared_ptr<SubmittingTextView> composerText(const ui::Rendered& tree) {
    // The composer's native node is a scroll view with the text view as its document. A null
    // result means that either of the two was of another type, which is why callers assert it
    // before typing.
    auto scroll = std::dynamic_pointer_cast<ui::NativeScrollView>(
        tree.find(ui::byKind(ui::NodeKind::native)).element().nativeView());
    return scroll ? std::dynamic_pointer_cast<SubmittingTextView>(scroll->documentView()) : nullptr;
}

TEST_F(ParleyEndToEnd, TheComposerStartsAThreadAndSendsAPastedPicture) {
    host::Host& host = startCoreHost();
    std::shared_ptr<PluginScope> scope = PluginScope::make("chat", host.shared_from_this(), std::nullopt);
    std::shared_ptr<ChatStore> store = activateChat(scope);
    // Puts pasted pictures inside the test's project, which the check of the attachment's parent
    // folder relies on.
    PastedImages::setFolder(project() / ".pasted");
    ui::EnvironmentValues look;
    look.set(vexoAppearance, Appearance::system());

    // The new-thread form with the project chosen: Return starts the thread there.
    std::optional<std::string> folder = project().string();
    ui::Rendered form = ui::render(
        [&] {
            return ui::View(Composer{.store = store,
                                     .folder = ui::Binding<std::optional<std::string>>(
                                         [&] { return folder; }, [&](std::optional<std::string> value) { folder = value; }),
                                     .placeholder = "Do anything"});
        },
        look);
    loop.runUntilIdle();
    std::shared_ptr<SubmittingTextView> typing = composerText(form);
    ASSERT_TRUE(typing);
    typing->insertText("hello there");
    // Lets the composer take in the typed text before Return asks it to send.
    loop.runUntilIdle();
    typing->keyDown(ui::KeyEvent{ui::KeyCode::returnKey, 0, "\r"});
    // Checked without running the loop: the key press itself creates the chat, and only the
    // agent's reply has to be waited for.
    ASSERT_EQ(store->chats.size(), 1u);
    std::shared_ptr<Chat> chat = store->chats.begin()->second;
    EXPECT_EQ(chat->folder.peek(), project().string());
    ASSERT_TRUE(until([&] { return hasReply(*chat, "Echo: hello there"); }));
    ASSERT_TRUE(until([&] { return chat->pending.peek().empty() && !chat->isBusy(); }));

    // On the thread's page a pasted picture becomes an attachment and goes as its mention.
    ui::Rendered page = ui::render([&] { return ui::View(Composer{.store = store, .chat = chat, .placeholder = "Reply"}); },
                                   look);
    loop.runUntilIdle();
    // Brings the rendered tree up to date after the loop has run, before the text view is looked
    // up in it.
    page.tree();
    typing = composerText(page);
    ASSERT_TRUE(typing);
    // Two by two pixels of four bytes each make the 16 bytes.
    images::Bitmap pixel{2, 2, std::vector<std::uint8_t>(16, 90)};
    // Leaves the picture as the only thing to paste.
    ui::Pasteboard::general().clearContents();
    ui::Pasteboard::general().setData(*images::encodePNG(pixel), ui::Pasteboard::png);
    typing->paste();
    // The attachment turns up some time after the paste, so the page is refreshed and the draft
    // read again on each try.
    ASSERT_TRUE(until([&] {
        page.tree();
        return !(*Drafts::shared())[Drafts::thread(chat->id)].attachments.empty();
    }));
    // A copy taken before sending, since the draft belongs to the composer and the paths are
    // compared again after the message has gone.
    const std::vector<std::string> attached = (*Drafts::shared())[Drafts::thread(chat->id)].attachments;
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(std::filesystem::path(attached[0]).parent_path(), project() / ".pasted");
    typing->insertText("see");
    loop.runUntilIdle();
    typing->keyDown(ui::KeyEvent{ui::KeyCode::returnKey, 0, "\r"});
    // The typed text comes first, then a blank line, then the picture's path behind an @ sign.
    const std::string message = "see\n\n@" + attached[0];
    ASSERT_TRUE(until([&] { return hasReply(*chat, "Echo: " + message); }));
    EXPECT_TRUE(chat->error.peek() == std::nullopt);
    // The thread's record keeps the attachment paths as well as the message that mentions them.
    EXPECT_EQ(store->meta.peek().at(chat->id).attachments, attached);

    // The pasteboard is shared, so the picture would otherwise be there for later tests to paste.
    ui::Pasteboard::general().clearContents();
    scope->dispose();
}

TEST_F(ParleyEndToEnd, ALeadSectionClaimsTheLeadWhoseFirstMessageStartsTheAgentAsLead) {
    host::Host& host = startCoreHost();
    std::shared_ptr<PluginScope> scope = PluginScope::make("chat", host.shared_from_this(), std::nullopt);
    std::shared_ptr<ChatStore> store = activateChat(scope);
    const std::filesystem::path app = project() / "app";
    std::filesystem::create_directories(app);
    ui::EnvironmentValues look;
    look.set(vexoAppearance, Appearance::system());

    // Showing the section is enough to give the project its lead and the lead a record.
    ui::Rendered section = ui::render([&] { return ui::View(LeadSection{.store = store, .project = app.string()}); }, look);
    // Showing the section sets off work whose results change the section again, so the loop and
    // the render take turns for a few rounds until the lead and its record are in place.
    for (int round = 0; round < 3; ++round) {
        loop.runUntilIdle();
        section.tree();
    }
    const std::optional<std::string> lead = store->leads->thread(app.string());
    ASSERT_TRUE(lead);
    ASSERT_TRUE(store->meta.peek().contains(*lead));
    EXPECT_EQ(store->meta.peek().at(*lead).folder, app.string());
    // The lead has an id and a record but no session yet: showing the section must not start an
    // agent.
    EXPECT_FALSE(host.sessions()->session(SessionID(*lead)));

    std::shared_ptr<SubmittingTextView> typing = composerText(section);
    ASSERT_TRUE(typing);
    typing->insertText("what's going on?");
    loop.runUntilIdle();
    typing->keyDown(ui::KeyEvent{ui::KeyCode::returnKey, 0, "\r"});
    // The chat is stored under the lead's id, so the message went to the lead and did not open
    // another thread. A missing chat makes at() throw, which fails the test.
    std::shared_ptr<Chat> chat = store->chats.at(*lead);
    ASSERT_TRUE(until([&] { return hasReply(*chat, "Echo: what's going on?"); }));

    std::vector<base::Json> started;
    // The fake agent's log holds one JSON object per line, one for each time it was started.
    for (const std::string& line : vexo::testing::fileLines(claudeHome() / "fake-claude" / "invocations.jsonl"))
        started.push_back(base::parseJson(line));
    // Exactly one start, so neither showing the section nor sending the message launched a second
    // agent.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].stringAt("sessionId"), *lead);
    EXPECT_EQ(started[0].stringAt("cwd"), app.string());
    const std::optional<std::string> instructions = started[0].stringAt("appendSystemPrompt");
    ASSERT_TRUE(instructions);
    // Spells out the beginning with the folder's last name and its full path, which the comparison
    // with projectInstructions below could not catch if that function itself were wrong.
    EXPECT_TRUE(instructions->starts_with("You are the lead for the project app (" + app.string() + "): ")) << *instructions;
    EXPECT_EQ(*instructions, LeadStore::projectInstructions(app.string()));
    // Lets the turn finish before the scope is disposed of under it.
    ASSERT_TRUE(until([&] { return chat->pending.peek().empty() && !chat->isBusy(); }));

    scope->dispose();
    // The published leads are shared by the process and are not tied to this test's scope, so they
    // are emptied here to keep this lead out of later tests.
    ProjectLeads::shared()->publish({});
}

}  // namespace
}  // namespace vexo::parley

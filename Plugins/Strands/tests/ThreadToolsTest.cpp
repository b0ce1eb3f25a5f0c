// Tests of the thread tools as agents call them: their exact texts for ids, id prefixes and
// running names, their refusals, and read_thread's wait on the clock.

#include "ModelFixture.h"

#include <gtest/gtest.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
using testing::ClaudeHome;
using testing::ModelFixture;
using testing::ScopedEnvironment;
namespace line = testing::line;

// The first two ids share their first four characters, so "aaaa" fits both and is ambiguous, while
// their first eight differ. Those eight are what the listings below print as a thread's id.
const std::string parser = "aaaa1111-0000-4000-8000-000000000001";
const std::string sub = "aaaa2222-0000-4000-8000-000000000002";
const std::string job = "bbbb3333-0000-4000-8000-000000000003";
const std::string other = "cccc4444-0000-4000-8000-000000000004";
const std::string nowhere = "dddd5555-0000-4000-8000-000000000005";

// Tests that need a filled list start from this tree. The transcripts, providers and sessions are
// put in place before started(), so a test begins with them listed; a test about the time before
// the first scan has to use ModelFixture instead.
struct ToolsFixture : ModelFixture {
    std::filesystem::path parserFile;

    ToolsFixture() {
        // Read once, so every age below counts from the same instant: 30 s back lists as "now", 2
        // h as "2h ago" and 3 * 24 h as "3d ago".
        Date t = now();
        // The title line makes the title differ from the prompt, which is why listings add a "last
        // asked" line for this thread. The command holds a JSON-escaped newline, so read_thread
        // has a second command line to leave out.
        parserFile = home.transcript(
            "/w/app", parser,
            {line::typedPrompt("fix the parser", "/w/app"), line::assistant("On it", "/w/app"),
             R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"u1","name":"Bash","input":{"command":"ls -la\nwc -l"}}]}})",
             line::aiTitle("Parser work")},
            t - 30s);
        home.transcript("/w/app/sub", sub, {line::typedPrompt("Sub task", "/w/app/sub")}, t - 2h);
        home.transcript("/w/other", other, {line::typedPrompt("Elsewhere", "/w/other")}, t - 5min);
        // Ten days is past the default listing window, which still takes the three-day-old Codex
        // job, but within the 30 days a test asks for.
        home.transcript("/w/app", "eeee6666-old", {line::typedPrompt("too old", "/w/app")}, t - 10 * 24h);
        // No line here names a folder, so the thread belongs to no project and cannot be resumed,
        // though it can still be found by id.
        home.transcript("/w/app", nowhere, {R"({"type":"user","promptSource":"typed","message":{"content":"No folder"}})"},
                        t - 20 * 24h);
        // This whole id is also the start of the next one, so looking up "abcd" shows whether an
        // exact id wins over a prefix.
        home.transcript("/w/x", "abcd", {line::typedPrompt("Exact abcd", "/w/x")}, t - 1min);
        home.transcript("/w/x", "abcd-5678", {line::typedPrompt("Longer abcd", "/w/x")}, t - 1min);
        // The registration, not a session of the host, is what makes this thread count as running
        // outside VEXO. Its name "scout" works as a thread argument, and its pid appears in the
        // refusals.
        home.registration("1.json", R"({"pid":1,"sessionId":")" + parser + R"(","status":"busy","name":"scout"})",
                          std::chrono::system_clock::now());
        sessions->agentList = {{"claude", "Claude Code"}, {"codex", "Codex"}};
        // The folder differs from /w/app only in case, and the thread is still expected under that
        // project with "." as its folder, so projects are matched without regard to case.
        sessions->agentThreads = {AgentThread{.id = SessionID(job), .agent = "codex", .title = "Codex job",
                                              .folder = "/W/App", .updated = t - 3 * 24h, .lastPrompt = "do the thing"}};
        sessions->sessions = {SessionInfo{.id = SessionID(sub), .agent = "claude", .folder = "/w/app/sub",
                                             .activity = SessionActivity::idle()}};
        started();
    }
};

TEST(ThreadTools, ListThreadsOfAProject) {
    ToolsFixture f;
    // The newest change comes first, folders are relative to the project, and "-" stands for a
    // missing running name. Sub task has no "last asked" line because its title already is its
    // prompt.
    EXPECT_EQ(f.call("list_threads", {{"project", "/w/app"}}, SessionID(sub)),
              "Threads in /w/app (id, name, status, last change, folder, title):\n"
              "aaaa1111\tscout\tworking outside VEXO\tnow\t.\tParser work\n\tlast asked: fix the parser\n"
              "aaaa2222\t-\trunning\t2h ago\tsub\tSub task\t(you)\n"
              "bbbb3333\t-\tstopped\t3d ago\t.\tCodex job\t[codex]\n\tlast asked: do the thing");
    // From the calling session's folder; "running" keeps only threads with a live process, not a
    // thread whose status word is "running".
    EXPECT_EQ(f.call("list_threads", {}, SessionID(sub)),
              "Threads in /w/app/sub (id, name, status, last change, folder, title):\n"
              "aaaa2222\t-\trunning\t2h ago\t.\tSub task\t(you)");
    EXPECT_EQ(f.call("list_threads", {{"running", true}}, SessionID(sub)), "No threads in /w/app/sub match.");
    EXPECT_EQ(f.call("list_threads", {{"project", "/w/app"}, {"running", true}}),
              "Threads in /w/app (id, name, status, last change, folder, title):\n"
              "aaaa1111\tscout\tworking outside VEXO\tnow\t.\tParser work\n\tlast asked: fix the parser");
    // At 20 days old this thread is inside the 30-day window, so only its missing folder keeps it
    // out.
    EXPECT_EQ(f.call("list_threads", {{"project", "/w/app"}, {"days", 30}}).find("dddd5555"), std::string::npos);
    EXPECT_NE(f.call("list_threads", {{"project", "/w/app"}, {"days", 30}}).find("eeee6666"), std::string::npos);
    // A number given as text is refused, not converted.
    EXPECT_EQ(f.failure("list_threads", {{"project", "/w/app"}, {"days", "30"}}), "days must be a whole number.");
    EXPECT_EQ(f.call("list_threads", {{"project", "/w/none"}}), "No threads in /w/none match.");
    // With neither a project nor a calling thread whose folder could stand in, there is nothing to
    // list, and the call fails instead of listing everything.
    EXPECT_EQ(f.failure("list_threads", {}), "pass project");
    EXPECT_EQ(f.failure("list_threads", {{"project", "/w/app\x1b[2J"}}),
              "\"/w/app\\u001b[2J\" holds a control character; give the path as it is, with none");

    // A host project holding the folder is the root.
    f.projects->projects = {{"/w", false}};
    // The folder asked for need not exist or hold threads: /w contains it, so /w becomes the root.
    // The " (id" in the searched text keeps a longer root such as /w/other from passing.
    EXPECT_NE(f.call("list_threads", {{"project", "/w/other/deep"}}).find("Threads in /w (id"), std::string::npos);
}

TEST(ThreadTools, ReadThreadGivesTheLatestMessages) {
    ToolsFixture f;
    std::string head = "Parser work (" + parser + "), working outside VEXO, in /w/app\ntranscript: " +
                       f.parserFile.string() + "\n\n";
    // Only the first line of the Bash command is shown; "wc -l" after the newline is dropped.
    EXPECT_EQ(f.call("read_thread", {{"thread", "scout"}}),
              head + "USER: fix the parser\nAGENT: On it\n  \u00b7 Bash: ls -la");
    // Id prefixes match in any case. With tools off, the tool line goes and the messages stay.
    EXPECT_EQ(f.call("read_thread", {{"thread", "AAAA1111"}, {"tools", false}}), head + "USER: fix the parser\nAGENT: On it");
    // Tool lines are not counted as messages: a limit of 0 removes both texts and still leaves the
    // tool call that follows them.
    EXPECT_EQ(f.call("read_thread", {{"thread", parser}, {"messages", 0}}), head + "  \u00b7 Bash: ls -la");
    EXPECT_EQ(f.call("read_thread", {{"thread", parser}, {"messages", 2}, {"tools", false}}),
              head + "USER: fix the parser\nAGENT: On it");

    // A Codex thread has no transcript line in its head; its text comes from the provider's last
    // reply, with a placeholder until there is one.
    EXPECT_EQ(f.call("read_thread", {{"thread", job}}), "Codex job (" + job + "), Codex, stopped, in /W/App\n\n(no reply yet)");
    // One character over the limit: 8001 become 8000 and an ellipsis. Messages read from a
    // transcript are cut at 4000, as the 4001-character one below shows.
    f.sessions->replies[job] = std::string(8001, 'r');
    EXPECT_EQ(f.call("read_thread", {{"thread", job}}),
              "Codex job (" + job + "), Codex, stopped, in /W/App\n\nAGENT: " + std::string(8000, 'r') + "\u2026");

    // This replaces the whole file, title line included, yet the expected head still says Parser
    // work: the messages come from the file as it is now, the title from what the model already
    // knew.
    ClaudeHome::write(f.parserFile, line::assistant(std::string(4001, 'a')) + "\n", f.now());
    EXPECT_EQ(f.call("read_thread", {{"thread", parser}}), head + "AGENT: " + std::string(4000, 'a') + "\u2026");
    ClaudeHome::write(f.parserFile, "", f.now());
    EXPECT_EQ(f.call("read_thread", {{"thread", parser}}), head + "(no messages yet)");
}

TEST(ThreadTools, ReadThreadShowsPromptsThatCarryPictures) {
    ToolsFixture f;
    std::string head = "Parser work (" + parser + "), working outside VEXO, in /w/app\ntranscript: " +
                       f.parserFile.string() + "\n\n";
    // Every prompt's line is over 64 KiB.
    ClaudeHome::write(f.parserFile,
                      line::picturePrompt("what is wrong here?", 200 * 1024) + "\n" +
                          line::picturePrompt("[Image #1] and now?", 100 * 1024) + "\n" +
                          line::picturePrompt(std::nullopt, 100 * 1024) + "\n",
                      f.now());
    // A picture is marked with [image] unless the prompt's text already carries its own marker, as
    // the second one does; a prompt with no text is shown as the marker alone.
    EXPECT_EQ(f.call("read_thread", {{"thread", parser}}),
              head + "USER: [image] what is wrong here?\nUSER: [Image #1] and now?\nUSER: [image]");

    ClaudeHome::append(f.parserFile, line::assistant("The header overflows") + "\n" + line::screenshot(300 * 1024) + "\n",
                       f.now());
    // The large screenshot line comes last in the file but is no message, so the limit of 2 still
    // reaches back past it to the reply and the last prompt.
    EXPECT_EQ(f.call("read_thread", {{"thread", parser}, {"messages", 2}}),
              head + "USER: [image]\nAGENT: The header overflows");
}

TEST(ThreadTools, ACallBeforeTheFirstScanWaitsForIt) {
    ModelFixture f;
    f.home.transcript("/w/app", parser, {line::typedPrompt("fix the parser", "/w/app"), line::aiTitle("Parser work")},
                      f.now() - 30s);
    f.make();
    f.model->start();  // its first scan runs on the pool while the call comes in
    EXPECT_EQ(f.call("list_threads", {{"project", "/w/app"}}),
              "Threads in /w/app (id, name, status, last change, folder, title):\n"
              "aaaa1111\t-\tstopped\tnow\t.\tParser work\n\tlast asked: fix the parser");
    EXPECT_EQ(f.call("read_thread", {{"thread", "aaaa1111"}, {"tools", false}}).substr(0, 12), "Parser work ");
}

// The other providers' threads and the host's projects arrive after the transcripts' scan: a call
// that comes before them waits for both, so a one-shot call answers from everything.
TEST(ThreadTools, ACallWaitsForEverySourceItReads) {
    ModelFixture f;
    f.sessions->setAgents({{"codex", "Codex"}});
    f.sessions->agentThreads = {AgentThread{.id = SessionID("cccc3333"), .agent = "codex", .title = "Codex work",
                                            .folder = "/w/app", .updated = f.now() - 60s}};
    // On the test's clock, so the provider's threads are still outstanding when the call starts
    // and arrive with the three seconds advanced below.
    f.sessions->threadsTake = 3s;
    f.projects->projects = {{"/w/app", false}};
    f.projects->listed = false;
    f.make();
    f.model->start();
    f.settle();
    auto call = f.start("list_threads", {{"project", "/w/app"}});
    f.loop.loop.advance(3s);
    f.loop.loop.runUntilIdle();
    // By now the provider has answered, so the unlisted projects are what still holds the call
    // back.
    EXPECT_FALSE(call->done);
    // Set before changed() is announced, so that whoever looks at the projects on that signal
    // finds them listed.
    f.projects->listed = true;
    f.projects->changed();
    f.loop.loop.runUntil([&] { return call->done; });
    ASSERT_TRUE(call->done);
    EXPECT_NE(call->result.find("Codex work"), std::string::npos) << call->result;
}

TEST(ThreadTools, TheWaitForTheFirstScanIsBounded) {
    ModelFixture f;
    f.make();  // never started: no scan comes
    auto call = f.start("list_threads", {{"project", "/w/app"}});
    // The bound is ten seconds: at 9 s the call still waits, and one second later it answers from
    // the empty list instead of failing.
    f.loop.loop.advance(9s);
    EXPECT_FALSE(call->done);
    f.loop.loop.advance(1s);
    f.loop.loop.runUntil([&] { return call->done; });
    EXPECT_EQ(call->result, "No threads in /w/app match.");
}

TEST(ThreadTools, ListThreadsNormalisesItsProjectArgument) {
    ToolsFixture f;
    // With HOME at /w, "~/app" expands to /w/app, the same root as the other spellings.
    ScopedEnvironment home{"HOME", "/w"};
    const std::string listed = "Threads in /w/app (id, name, status, last change, folder, title):\n";
    for (const char* project : {"/w/app/", "/w/app//", "/w/./app", "~/app", "~/app/", " /w/app "}) {
        SCOPED_TRACE(project);
        EXPECT_EQ(f.call("list_threads", {{"project", project}}).substr(0, listed.size()), listed);
    }
    for (const char* project : {"", "  "}) {
        SCOPED_TRACE(project);
        // The caller has a folder, which a call without the argument would use. A blank project is
        // refused all the same, so a mistaken argument does not quietly list something else.
        EXPECT_EQ(f.failure("list_threads", {{"project", project}}, SessionID(sub)), "pass project");
    }
}

TEST(ThreadTools, ThreadArgumentsResolveByIdPrefixOrName) {
    ToolsFixture f;
    struct Case {
        std::map<std::string, JSONValue> arguments;
        std::string error;
    };
    // "aaa" starts two ids but is reported as unknown, while "aaaa" is reported as ambiguous: a
    // prefix counts only from four characters on. The errors repeat the argument with its
    // surrounding blanks removed.
    const Case cases[] = {
        {{}, "thread is required"},
        {{{"thread", "  \t"}}, "thread is required"},
        {{{"thread", 42}}, "thread must be a text."},
        {{{"thread", "aaa"}}, "no thread aaa; call list_threads"},
        {{{"thread", " aaaa "}}, "aaaa starts 2 threads' ids; give more of it"},
        {{{"thread", "zzzz9"}}, "no thread zzzz9; call list_threads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(f.failure("show_thread", c.arguments), c.error);
    }
    EXPECT_EQ(f.call("show_thread", {{"thread", "abcd"}}), "Showing Exact abcd.");
    EXPECT_EQ(f.call("show_thread", {{"thread", "abcd-5"}}), "Showing Longer abcd.");
    // The host is given full ids, also where the caller passed only a prefix such as "abcd-5".
    EXPECT_EQ(f.sessions->shown, (std::vector<SessionID>{"abcd", "abcd-5678"}));

    // A live session the index has not picked up yet.
    f.sessions->setSessions({SessionInfo{.id = "ffff7777", .agent = "claude", .folder = "/w/new",
                                         .activity = SessionActivity::working()}});
    EXPECT_EQ(f.call("show_thread", {{"thread", "ffff7777"}}), "Showing New session.");
    // Prefixes find live sessions too. The transcript path is worked out from the folder, /w/new
    // becoming -w-new, before any such file exists, so there are no messages to show.
    EXPECT_EQ(f.call("read_thread", {{"thread", "ffff"}}),
              "New session (ffff7777), running, in /w/new\ntranscript: " +
                  (f.home.projects() / "-w-new" / "ffff7777.jsonl").string() + "\n\n(no messages yet)");
}

TEST(ThreadTools, SendAndShowRefuseWhatTheyCannotDo) {
    ToolsFixture f;
    // Both refusals apply here, blank text and sending to oneself; the text is checked first.
    EXPECT_EQ(f.failure("send_to_thread", {{"thread", sub}, {"text", " \n"}}, SessionID(sub)), "text is required");
    EXPECT_EQ(f.failure("send_to_thread", {{"thread", sub}, {"text", "hi"}}, SessionID(sub)), "that's this session");
    EXPECT_EQ(f.call("send_to_thread", {{"thread", sub}, {"text", " hi\n"}}), "Sent to Sub task.");
    // The text is trimmed only to see whether it is blank; what is sent keeps its spaces and
    // newline.
    EXPECT_EQ(f.sessions->sent.back(), (std::pair<SessionID, std::string>{SessionID(sub), " hi\n"}));
    f.sessions->failure = SessionError::failed("it's waiting on a prompt");
    EXPECT_EQ(f.failure("send_to_thread", {{"thread", sub}, {"text", "hi"}}), "not sent: it's waiting on a prompt");

    f.sessions->failure.reset();
    // This thread has no live session, so the text becomes the prompt of a new start that resumes
    // the same id in the folder its transcript names.
    EXPECT_EQ(f.call("send_to_thread", {{"thread", other}, {"text", "wake up"}}), "Resumed Elsewhere with it.");
    EXPECT_EQ(f.sessions->started.back(),
              (AgentStart{.agent = "claude", .thread = SessionID(other), .folder = "/w/other", .prompt = "wake up"}));
    f.sessions->failure = SessionError::unknownAgent("x");
    EXPECT_EQ(f.failure("send_to_thread", {{"thread", other}, {"text", "again"}}),
              "not sent: No agent provider is called x.");
    // The failure set above is still in force, so this different text shows that the folder is
    // checked before a start is tried. The same holds for the outside thread below.
    EXPECT_EQ(f.failure("send_to_thread", {{"thread", nowhere}, {"text", "hi"}}),
              "not sent: its transcript doesn't say which folder it ran in");
    EXPECT_EQ(f.failure("send_to_thread", {{"thread", "scout"}, {"text", "hi"}}),
              "not sent: Parser work is running outside VEXO (pid 1); message it with SendMessage to \"scout\"");

    EXPECT_EQ(f.failure("show_thread", {{"thread", "scout"}}),
              "Parser work is running outside VEXO (pid 1); showing it would start a second one");
    EXPECT_EQ(f.call("show_thread", {{"thread", other}}), "Showing Elsewhere.");

    // A copy of the tool's function, taken so that it can still be called once the model is gone.
    // It must then report an error, and does so before looking at its arguments, which are empty
    // here.
    auto run = f.host->registration("strands.show_thread")->contribution.as<Contribution::MCPTool>()->run;
    f.model.reset();
    try {
        rt::runToCompletionForTesting(f.loop.loop, run(std::make_shared<MCPCall>(SessionID("c"),
                                                                                 std::map<std::string, JSONValue>{},
                                                                                 std::nullopt)));
        FAIL();
    } catch (const MCPToolError& error) {
        EXPECT_EQ(error.description(), "the threads list is gone");
    }
}

TEST(ThreadTools, ReadThreadWaitsForTheTurnOnTheClock) {
    ToolsFixture f;
    // Changes the session list directly instead of through setSessions, so the waiting call has to
    // notice the change by looking again as the clock moves.
    auto working = [&](bool on) {
        f.sessions->sessions = {SessionInfo{.id = SessionID(sub), .agent = "claude", .folder = "/w/app/sub",
                                               .activity = on ? SessionActivity::working() : SessionActivity::idle()}};
    };
    std::string body = "Sub task (" + sub + "), running, in /w/app/sub";

    // Still working when the wait runs out.
    working(true);
    auto call = f.start("read_thread", {{"thread", sub}, {"wait", 5}});
    f.loop.loop.advance(4900ms);
    EXPECT_FALSE(call->done);
    f.loop.loop.advance(100ms);
    f.loop.loop.runUntil([&] { return call->done; });
    // 26 is the length of the "(still working after 5 s)" line with its newline; the usual head
    // follows it.
    EXPECT_EQ(call->result.substr(0, 26 + body.size()), "(still working after 5 s)\n" + body);

    // The turn ends after three seconds.
    call = f.start("read_thread", {{"thread", sub}, {"wait", 60}});
    f.loop.loop.advance(3s);
    working(false);
    f.loop.loop.advance(400ms);
    // The turn ended at 3 s, but the call is still waiting at 3.4 s and returns at 3.5 s, so tests
    // have to advance the clock past the change before expecting a result.
    EXPECT_FALSE(call->done);
    f.loop.loop.advance(100ms);
    f.loop.loop.runUntil([&] { return call->done; });
    EXPECT_EQ(call->result.substr(0, body.size()), body);

    // A turn that never starts is given eight seconds.
    call = f.start("read_thread", {{"thread", sub}, {"wait", 60}});
    f.loop.loop.advance(8s);
    EXPECT_FALSE(call->done);
    f.loop.loop.advance(500ms);
    f.loop.loop.runUntil([&] { return call->done; });
    EXPECT_EQ(call->result.substr(0, body.size()), body);

    // At most 300 seconds; "wait" 0 or negative does not wait, and one not a whole number is refused.
    working(true);
    call = f.start("read_thread", {{"thread", sub}, {"wait", 1000}});
    f.loop.loop.advance(299s);
    EXPECT_FALSE(call->done);
    f.loop.loop.advance(1s);
    f.loop.loop.runUntil([&] { return call->done; });
    EXPECT_TRUE(call->result.starts_with("(still working after 300 s)\n"));
    // The session is still working, so a wait would show as the "still working" line; the result
    // begins with the head instead, and the clock is never advanced.
    for (JSONValue wait : {JSONValue(0), JSONValue(-3)}) {
        call = f.start("read_thread", {{"thread", sub}, {"wait", wait}});
        f.loop.loop.runUntil([&] { return call->done; });
        EXPECT_TRUE(call->done);
        EXPECT_TRUE(call->result.starts_with(body));
    }
    call = f.start("read_thread", {{"thread", sub}, {"wait", 2.5}});
    f.loop.loop.runUntil([&] { return call->done; });
    EXPECT_EQ(call->error, "wait must be a whole number.");
}

TEST(ThreadTools, AgesAndRepositoryRoots) {
    // Only differences from this instant matter, so the ages do not depend on the real clock.
    Date t{std::chrono::seconds(1767225600)};
    struct Case {
        std::chrono::seconds ago;
        std::string text;
    };
    // Each unit is rounded down and changes exactly at its boundary: 3599 s is 59 whole minutes,
    // 3600 s is 1h. A change dated five seconds ahead reads as "now" instead of a negative age.
    for (const Case& c : {Case{-5s, "now"}, Case{59s, "now"}, Case{60s, "1m ago"}, Case{3599s, "59m ago"},
                          Case{3600s, "1h ago"}, Case{86399s, "23h ago"}, Case{86400s, "1d ago"}}) {
        EXPECT_EQ(ThreadsModel::age(t - c.ago, t), c.text);
    }

    ClaudeHome tree;
    std::filesystem::create_directories(tree.path() / "repo" / ".git");
    std::filesystem::create_directories(tree.path() / "repo" / "src" / "deep");
    std::filesystem::create_directories(tree.path() / "loose" / "dir");
    // The link sits outside the repository, so walking up from it as written would miss .git; it
    // has to be resolved to repo/src first.
    std::filesystem::create_directory_symlink(tree.path() / "repo" / "src", tree.path() / "link");
    std::string repo = std::filesystem::canonical(tree.path() / "repo").string();
    EXPECT_EQ(ThreadsModel::projectRoot((tree.path() / "repo" / "src" / "deep").string()), repo);
    EXPECT_EQ(ThreadsModel::projectRoot((tree.path() / "link").string()), repo);
    // With no .git on the way up, the folder is its own root, with links resolved. This relies on
    // the temporary tree not lying inside a repository itself.
    EXPECT_EQ(ThreadsModel::projectRoot((tree.path() / "loose" / "dir").string()),
              std::filesystem::canonical(tree.path() / "loose" / "dir").string());
    // A path that does not exist cannot be resolved and comes back unchanged.
    EXPECT_EQ(ThreadsModel::projectRoot("/no/such/folder"), "/no/such/folder");
}

}  // namespace
}  // namespace vexo::strands

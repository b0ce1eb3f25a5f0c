// The page tools with a real agent: the terminal core server and the engine run as processes, the
// host links to that engine and loads the plug-in from its folder, and the fake agent shows a page
// the test serves on 127.0.0.1 beside its session, reads its title through a script, follows the
// page as it navigates itself, and is refused, at once, a FIFO and a 1 GB sparse file. A page the
// agent shows while the host is away opens once the host is back.

#include "EndToEndFixture.h"
#include "LinkedEngineFixture.h"

#include "Kit/Workspace.h"
#include "TestSupport/PageServer.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>

namespace vexo::peephole {
namespace {

using vexo::host::testing::LinkedEngine;

class PeepholeEndToEnd : public LinkedEngine {
protected:
    // Sends the prompt and waits until the transcript holds `answer`; the transcript.
    std::string ask(host::Host& host, const SessionID& id, const std::string& prompt, const std::string& answer) {
        EXPECT_TRUE(until([&] { return idle(host, id); }));
        await(host.sessions()->send(id, prompt));
        EXPECT_TRUE(until([&] { return transcript(id).find(answer) != std::string::npos; })) << transcript(id);
        return transcript(id);
    }
};

TEST_F(PeepholeEndToEnd, AnAgentShowsReadsAndScriptsAPageBesideItsSession) {
    vexo::testing::PageServer server(std::map<std::string, vexo::testing::PageServer::Page>{
        {"/one.html", {"<!doctype html><title>First page</title><p>one</p>"}},
        {"/two.html", {"<!doctype html><title>Second page</title><p>Arrived at two</p>"}},
    });
    addPlugins({"libPeephole.so"});
    ASSERT_TRUE(startEngine());
    host::Host& host = startLinkedHost();
    ASSERT_TRUE(until([&] { return linked && !host.projectList()->listing(); }));

    SessionID id = await(host.sessions()->start(AgentStart{.agent = "claude", .folder = project().string(), .title = "Builder"}));
    host.stages()->openSession(id, std::string("Builder"), project().string());

    const std::string one = server.url("/one.html");
    ask(host, id, R"(mcp: show_url {"url":")" + one + R"(","name":"site"})",
        "Showing " + one + " in a new tab, site, beside this session.");
    std::vector<OpenTab> tabs = host.workspace()->openTabs("preview.preview");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].info.title, "site");

    // The script's value comes back as JSON: the title, quoted (and quoted again in the transcript).
    EXPECT_TRUE(until([&] {
        await(host.sessions()->send(id, R"(mcp: run_js {"name":"site","script":"return document.title"})"));
        return until([&] { return idle(host, id); }) && transcript(id).find(R"(\"First page\")") != std::string::npos;
    })) << transcript(id);

    ask(host, id, R"(mcp: run_js {"name":"site","script":"setTimeout(() => { location.href = '/two.html'; }, 0); return 1"})", "1");
    EXPECT_TRUE(until([&] {
        await(host.sessions()->send(id, R"(mcp: read_page {"name":"site"})"));
        return until([&] { return idle(host, id); }) &&
               transcript(id).find("url: " + server.url("/two.html")) != std::string::npos;
    })) << transcript(id);
    EXPECT_NE(transcript(id).find("Arrived at two"), std::string::npos);

    // Files an agent names that are no regular file of a readable size show an empty page at once.
    const std::filesystem::path fifo = temporary.path() / "x.md";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path sparse = temporary.path() / "big.md";
    std::ofstream{sparse}.close();
    std::filesystem::resize_file(sparse, 1ULL << 30);
    ask(host, id, R"(mcp: show_url {"url":")" + fifo.string() + R"("})", "Showing " + URL::fileURL(fifo.string()).string());
    ask(host, id, R"(mcp: show_url {"url":")" + sparse.string() + R"("})", "Showing " + URL::fileURL(sparse.string()).string());
    EXPECT_TRUE(until([&] { return idle(host, id); })) << "the host still answers";
    EXPECT_EQ(host.workspace()->openTabs("preview.preview").size(), 3u);
}

// A Markdown file is loaded as a page at its folder, so its links and pictures resolve: reading the
// page names the file itself, under the file's name as its title, with the rendered text.
TEST_F(PeepholeEndToEnd, ReadingAMarkdownPreviewNamesTheFileNotItsFolder) {
    addPlugins({"libPeephole.so"});
    ASSERT_TRUE(startEngine());
    host::Host& host = startLinkedHost();
    ASSERT_TRUE(until([&] { return linked && !host.projectList()->listing(); }));
    SessionID id = await(host.sessions()->start(AgentStart{.agent = "claude", .folder = project().string(), .title = "Builder"}));
    host.stages()->openSession(id, std::string("Builder"), project().string());

    const std::filesystem::path notes = project() / "docs" / "notes.md";
    std::filesystem::create_directories(notes.parent_path());
    std::ofstream(notes) << "# Release notes\n\nThe **preview** follows this file.\n";
    const std::string file = URL::fileURL(notes.string()).string();
    ask(host, id, R"(mcp: show_url {"url":")" + notes.string() + R"(","name":"notes"})",
        "Showing " + file + " in a new tab, notes, beside this session.");
    EXPECT_TRUE(until([&] {
        await(host.sessions()->send(id, R"(mcp: read_page {"name":"notes"})"));
        return until([&] { return idle(host, id); }) && transcript(id).find("The preview follows this file.") != std::string::npos;
    })) << transcript(id);
    const std::string said = transcript(id);
    EXPECT_NE(said.find("url: " + file + "\\ntitle: notes.md\\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("url: " + URL::fileURL(notes.parent_path().string()).string() + "/\\n"), std::string::npos)
        << "the folder the page is loaded at is not what the tab shows";
}

// The engine keeps the call and hands it to the host that connects next, which opens the tab.
TEST_F(PeepholeEndToEnd, APageShownWhileTheHostIsAwayOpensWhenItConnects) {
    vexo::testing::PageServer server(std::map<std::string, vexo::testing::PageServer::Page>{
        {"/later.html", {"<!doctype html><title>Later</title><p>later</p>"}},
    });
    addPlugins({"libPeephole.so"});
    ASSERT_TRUE(startEngine());
    host::Host& first = startLinkedHost();
    ASSERT_TRUE(until([&] { return linked && !first.projectList()->listing(); }));
    SessionID id = await(first.sessions()->start(AgentStart{.agent = "claude", .folder = project().string(), .title = "Builder"}));
    first.stages()->openSession(id, std::string("Builder"), project().string());
    stopHost();

    // The call as the agent posts it to the engine.
    const auto port = static_cast<std::uint16_t>(std::stoi(base::readTextFile(temporary.path() / "home" / "engine.port")));
    const std::string later = server.url("/later.html");
    const std::string key = base::AgentKeys(base::AgentKeys::fileIn(temporary.path() / "home")).keyFor(id.rawValue);
    std::string answer;
    EXPECT_TRUE(until([&] {
        answer = host::testing::resultText(
            host::testing::postWithKey(port, "/mcp/" + id.rawValue, key,
                                       host::testing::call("show_url", R"({"url":")" + later + R"("})")));
        return answer.starts_with("Couldn't reach the app (it isn't running).");
    })) << answer;

    linked = false;
    host::Host& second = startLinkedHost();
    ASSERT_TRUE(until([&] { return !second.workspace()->openTabs("preview.preview").empty(); }));
    std::vector<OpenTab> tabs = second.workspace()->openTabs("preview.preview");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].info.title, "127.0.0.1");
    ASSERT_TRUE(tabs[0].state);
    EXPECT_NE(std::string(tabs[0].state->begin(), tabs[0].state->end()).find("later.html"), std::string::npos);
}

}  // namespace
}  // namespace vexo::peephole

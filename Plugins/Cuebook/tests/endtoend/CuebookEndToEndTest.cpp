// The prompt libraries in the real programs: the terminal core, the engine and the `vexo` host with
// the prompt library plug-in, driven as a browser drives them, over the web front's WebSocket. A
// library is cloned from a bare repository the test made; its global instructions are installed
// for Claude Code, whose next session starts with them; an edit typed into a prompt is saved,
// committed and pushed, and reaches the bare repository.

#include "EndToEndFixture.h"
#include "FirstPage.h"
#include "PageHtml.h"

#include "Base/FileIO.h"
#include "Base/JsonLines.h"
#include "TestSupport/FakeAgents.h"
#include "TestSupport/GitRepositories.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace cuebook {
namespace {

namespace fs = std::filesystem;
using vexo::host::testing::call;
using vexo::host::testing::controlAround;
using vexo::host::testing::EndToEnd;
using vexo::host::testing::FrontClient;
using vexo::host::testing::HtmlElement;
using vexo::host::testing::PageTarget;
using vexo::host::testing::parseHtml;
using vexo::host::testing::resultText;
using vexo::host::testing::targetOf;

const std::string rules = "Answer in one sentence, naming the files you change.";
const std::string review = "# Weekly Review\n\nList what shipped.\n";
const std::string added = "Then plan the next week.";

// One window's page as a browser opening it now gets it, held with its connection so that what a
// person does on it can be sent.
class Page {
public:
    // Nothing when the front does not answer.
    static std::unique_ptr<Page> open(std::uint16_t port, const std::string& token, const std::string& window) {
        auto page = std::make_unique<Page>();
        std::optional<std::string> html = openFirstPage(page->client, port, token, window);
        if (!html || html->empty()) return nullptr;
        page->root = parseHtml(*html);
        return page;
    }

    std::vector<const HtmlElement*> withText(const std::string& text) const {
        return root->findAll([&](const HtmlElement& element) { return element.ownText == text; });
    }
    bool shows(const std::string& text) const { return !withText(text).empty(); }
    const HtmlElement* first(const std::function<bool(const HtmlElement&)>& matches) const {
        std::vector<const HtmlElement*> found = root->findAll(matches);
        return found.empty() ? nullptr : found.front();
    }

    // Presses the control around the element; whether there was one.
    bool tap(const HtmlElement* element) {
        std::optional<PageTarget> target = element ? controlAround(*element) : std::nullopt;
        if (!target) return false;
        client.send(R"({"t":"tap","s":)" + target->surface + R"(,"e":")" + target->element + R"(","n":1})");
        return true;
    }
    bool tap(const std::string& text) {
        std::vector<const HtmlElement*> found = withText(text);
        return tap(found.empty() ? nullptr : found.front());
    }

    // Gives the field with the placeholder the text, then presses Return in it.
    bool submit(const std::string& placeholder, const std::string& text) {
        const HtmlElement* field = first([&](const HtmlElement& e) { return e.attribute("placeholder") == placeholder; });
        std::optional<PageTarget> target = field ? targetOf(*field) : std::nullopt;
        if (!target) return false;
        const std::string place = R"("s":)" + target->surface + R"(,"e":")" + target->element + "\"";
        client.send(R"({"t":"text",)" + place + R"(,"v":")" + text + R"(","n":1})");
        client.send(R"({"t":"submit",)" + place + "}");
        return true;
    }

    // Types the text at the end of the page's text editor, as a browser composes it.
    bool typeAtEnd(std::size_t length, const std::string& text) {
        const HtmlElement* editor = first([](const HtmlElement& e) { return e.hasClass("vx-editable"); });
        const HtmlElement* surface = editor ? editor->closest([](const HtmlElement& e) { return e.hasClass("vx-surface"); }) : nullptr;
        const std::optional<std::string> s = surface ? surface->attribute("data-s") : std::nullopt;
        if (!s) return false;
        const std::string end = std::to_string(length);
        client.send(R"({"t":"focus","s":)" + *s + "}");
        client.send(R"({"t":"select","s":)" + *s + R"(,"start":)" + end + R"(,"end":)" + end + "}");
        client.send(R"({"t":"compose","s":)" + *s + R"(,"v":")" + text + R"(","end":true})");
        return true;
    }

    FrontClient client;
    std::unique_ptr<HtmlElement> root;
};

class CuebookEndToEnd : public EndToEnd {
protected:
    CuebookEndToEnd() {
        fs::create_directories(user);
        fs::create_directories(project / ".git");
        const fs::path agents = vexo::testing::linkFakeAgents(temporary.path() / "agents");
        environment["PATH"] = agents.string() + ":" + environment["PATH"];
        environment["HOME"] = user.string();
        environment["SHELL"] = "/bin/sh";
        environment["GIT_CONFIG_NOSYSTEM"] = "1";
        for (const char* who : {"GIT_AUTHOR", "GIT_COMMITTER"}) {
            environment[std::string(who) + "_NAME"] = "Ada Test";
            environment[std::string(who) + "_EMAIL"] = "ada@example.invalid";
        }
        const fs::path seed = sandbox.committed("seed", {{"global/AGENTS.md", rules + "\n\nKeep it short.\n"},
                                                         {"weekly-review.md", review}});
        sandbox.git(sandbox.root(), {"clone", "-q", "--bare", seed.string(), remote.string()});
        link("libCuebook.so");
    }

    bool start() {
        if (startEngine() == 0) return false;
        const std::size_t greetings = count(log(), "\"engine.link.hello\"");
        host = EndToEnd::start("vexo", {"--plugins", (temporary.path() / "plugins").string()});
        return eventually([&] { return count(log(), "\"engine.link.hello\"") > greetings; });
    }

    // The window's page ("" for the main window) once it satisfies `ready` (nothing when it never did).
    std::unique_ptr<Page> pageWhen(const std::string& window, const std::function<bool(const Page&)>& ready) {
        std::unique_ptr<Page> page;
        eventually([&] {
            const auto [port, token] = frontAddress();
            page = port ? Page::open(port, token, window) : nullptr;
            return page && ready(*page);
        });
        return page && ready(*page) ? std::move(page) : nullptr;
    }
    std::unique_ptr<Page> pageShowing(const std::string& window, const std::string& text) {
        return pageWhen(window, [&](const Page& page) { return page.shows(text); });
    }

    // The first lines of Claude Code's global instructions at each of the fake's starts.
    std::vector<std::string> claudeInstructions() const {
        std::vector<std::string> lines;
        try {
            const std::string text = vexo::base::readTextFile(temporary.path() / "claude" / "fake-claude" / "invocations.jsonl");
            vexo::base::JsonLineReader records(text);
            while (records.next()) lines.push_back(records.parse().stringAt("instructions").value_or(""));
        } catch (const std::exception&) {
            // No start yet.
        }
        return lines;
    }

    std::string remoteFile(const std::string& name) const {
        vexo::testing::ProgramResult shown = sandbox.tryGit(remote, {"show", "main:" + name});
        return shown.status == 0 ? shown.output : "";
    }

    vexo::testing::GitSandbox sandbox{temporary.path() / "git"};
    fs::path user = temporary.path() / "user";
    fs::path project = temporary.path() / "app";
    fs::path remote = temporary.path() / "git" / "prompts.git";
    fs::path cloned = temporary.path() / "home" / "Plugins" / "prompts" / "Libraries" / "prompts";
};

TEST_F(CuebookEndToEnd, TheInstructionsOfAClonedLibraryReachClaudeAndAnEditReachesItsRemote) {
    ASSERT_TRUE(start()) << log();

    // Settings, the "Clone a Repo" pane, the repository's address and Return.
    std::unique_ptr<Page> page = pageWhen("", [](const Page&) { return true; });
    ASSERT_TRUE(page) << log();
    page->client.send(R"({"t":"key","key":",","k":",","code":"Comma","ctrl":true})");
    page = pageShowing("", "Clone a Repo");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Clone a Repo"));
    page = pageShowing("", "Clone");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->submit("https://example.com/you/prompts.git", remote.string()));
    ASSERT_TRUE(eventually([&] { return fs::exists(cloned / "weekly-review.md"); })) << log();

    // The library window from the "Libraries" pane, showing the global instructions first.
    page = pageShowing("", "Libraries");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Libraries"));
    page = pageShowing("", "Open Prompt Library");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Open Prompt Library"));
    page = pageShowing("prompts.library", "Claude Code");
    ASSERT_TRUE(page) << log();
    const HtmlElement* claude = page->withText("Claude Code").front()->parent;
    const HtmlElement* install = claude->findAll([](const HtmlElement& e) { return e.ownText == "Install"; }).front();
    ASSERT_TRUE(page->tap(install)) << claude->text();
    const fs::path linked = temporary.path() / "claude" / "CLAUDE.md";
    ASSERT_TRUE(eventually([&] { return fs::is_symlink(linked); })) << log();
    EXPECT_EQ(fs::read_symlink(linked), cloned / "global" / "AGENTS.md");

    // A Claude Code session started now loads them.
    std::uint16_t enginePort = 0;
    std::string started;
    ASSERT_TRUE(eventually([&] {
        enginePort = static_cast<std::uint16_t>(std::stoi(vexo::base::readTextFile(temporary.path() / "home" / "engine.port")));
        started = resultText(post(enginePort, "/mcp/s1",
                                  call("spawn_session", R"({"agent":"claude","folder":")" + project.string() + R"(","prompt":"hello"})")));
        return started.starts_with("Started session ");
    })) << started << "\n" << log();
    ASSERT_TRUE(eventually([&] { return !claudeInstructions().empty(); })) << log();
    EXPECT_EQ(claudeInstructions().back(), rules);

    // An edit typed into a prompt is saved to its file.
    ASSERT_TRUE(page->tap("Weekly Review"));
    page = pageWhen("prompts.library", [](const Page& shown) {
        return shown.first([](const HtmlElement& e) { return e.hasClass("vx-editable"); }) &&
               shown.root->text().find("List what shipped.") != std::string::npos;
    });
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->typeAtEnd(review.size(), added));
    ASSERT_TRUE(eventually([&] { return vexo::base::readTextFile(cloned / "weekly-review.md") == review + added; }))
        << vexo::base::readTextFile(cloned / "weekly-review.md");

    // The repository menu's "Commit and Push…", then the sheet's button, with its suggested message.
    page = pageShowing("prompts.library", "Commit and Push\u2026");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Commit and Push\u2026"));
    page = pageShowing("prompts.library", "Commit and push prompts");
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap("Commit and Push"));
    ASSERT_TRUE(eventually([&] { return remoteFile("weekly-review.md") == review + added; })) << log();
    EXPECT_EQ(sandbox.git(remote, {"log", "-1", "--format=%s", "main"}), "Update weekly-review\n");
}

}  // namespace
}  // namespace cuebook

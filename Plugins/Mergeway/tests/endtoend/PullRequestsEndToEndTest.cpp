// The pull requests and lanes in the real programs: the terminal core, the engine and the `vexo`
// host with the workbench, pull-request and lanes plug-ins, in a temporary home whose login shell
// (bash) puts a fixture folder first on PATH. There the fake gh answers from the test's loopback
// service, which also serves the author's avatar, and a fake `lane` answers its version and writes
// its protocol. The project "app" is a repository with a GitHub origin and a lane worktree on the
// branch of an open pull request: its rendered page shows the row with the lane's chip, and a
// Claude session started there is given the lane instructions and lane's folder first on PATH.

#include "EndToEndFixture.h"
#include "FirstPage.h"
#include "PageHtml.h"

#include "Base/FileIO.h"
#include "Base/JsonLines.h"
#include "Base/JsonParser.h"
#include "TestSupport/FakeAgents.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/SmallPictures.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

namespace vexo::mergeway {
namespace {

namespace fs = std::filesystem;
using host::testing::HtmlElement;
using host::testing::parseHtml;
using host::testing::call;
using host::testing::EndToEnd;
using host::testing::FrontClient;
using host::testing::resultText;

constexpr const char* title = "Fix the login redirect after a session expires";

// gh's answer: one open pull request on the lane's branch, its author's avatar at `origin`.
std::string reply(const std::string& origin) {
    return R"({"data":{"repository":{"pullRequests":{"totalCount":1,"nodes":[{"number":42,"title":")" + std::string(title) +
           R"(","url":"https://github.com/acme/app/pull/42","isDraft":false,"updatedAt":"2026-01-01T00:00:00Z",)"
           R"("headRefName":"fix-login-redirect","isCrossRepository":false,"reviewDecision":"APPROVED",)"
           R"("author":{"login":"ada","avatarUrl":")" + origin + R"(/u/ada?s=40"},)"
           R"("commits":{"nodes":[{"commit":{"statusCheckRollup":{"state":"SUCCESS"}}}]}}]}}}})";
}

bool isProjectsTab(const HtmlElement& element) {
    return element.attribute("aria-label") == "Projects" && element.attribute("role") == "tab";
}
// A picture box drawn with loaded bytes rather than an initial.
bool isDrawnPicture(const HtmlElement& element) {
    return element.hasClass("vx-img") && element.attribute("style").value_or("").find("url(") != std::string::npos;
}

// The main window's page as a browser opening it now gets it, with its connection for taps.
struct Page {
    FrontClient client;
    std::unique_ptr<HtmlElement> root;

    bool has(const std::function<bool(const HtmlElement&)>& matches) const { return !root->findAll(matches).empty(); }
    bool shows(const std::string& text) const {
        return has([&](const HtmlElement& element) { return element.ownText == text; });
    }
    // Presses the control around the first element that matches; whether there was one.
    bool tap(const std::function<bool(const HtmlElement&)>& matches) {
        std::vector<const HtmlElement*> found = root->findAll(matches);
        std::optional<host::testing::PageTarget> target =
            found.empty() ? std::nullopt : host::testing::controlAround(*found.front());
        if (!target) return false;
        client.send(R"({"t":"tap","s":)" + target->surface + R"(,"e":")" + target->element + R"(","n":1})");
        return true;
    }
};

class PullRequestsEndToEnd : public EndToEnd {
protected:
    PullRequestsEndToEnd() {
        fs::create_directories(bin);
        fs::create_directories(user);
        fs::create_symlink(vexo::testing::outputFolder() / "fake-gh", bin / "gh");
        std::ofstream(bin / "lane") << "#!/bin/sh\ncase \"$1\" in\n  --version) echo 'lane 0.9.1' ;;\n"
                                       "  init) printf '<!-- lane:protocol -->\\nOne lane per change.\\n<!-- /lane:protocol -->\\n'"
                                       " > AGENTS.md ;;\nesac\n";
        ::chmod((bin / "lane").c_str(), 0755);
        std::ofstream(user / ".bash_profile") << "export PATH=\"" << bin.string() << ":$PATH\"\n";
        const fs::path agents = vexo::testing::linkFakeAgents(temporary.path() / "agents");
        environment["PATH"] = agents.string() + ":" + environment["PATH"];
        environment["HOME"] = user.string();
        environment["SHELL"] = "/bin/bash";
        environment["FAKE_GH_SERVICE"] = service.origin();
        environment["FAKE_GH_TOKEN"] = "gho_fake";

        // The project: a GitHub origin and one lane on the pull request's branch.
        fs::create_directories(app);
        git({"init", "-q", "-b", "main"}, app);
        git({"remote", "add", "origin", "git@github.com:acme/app.git"}, app);
        git({"-c", "user.name=Ada", "-c", "user.email=ada@example.invalid", "commit", "-q", "--allow-empty", "-m", "First"}, app);
        git({"worktree", "add", "-q", "-b", "fix-login-redirect", ".lane/trees/login-redirect"}, app);
        fs::create_directories(temporary.path() / "home" / "Settings");
        std::ofstream(temporary.path() / "home" / "Settings" / "vexo.json")
            << R"({"vexo.projects.patterns":")" << (user / "code" / "*").string() << "\"}";

        service.answer({200, reply(service.origin())});
        const std::vector<std::uint8_t> picture = vexo::testing::bmpOfTwoPixels();
        service.answer({200, std::string(picture.begin(), picture.end()), "image/bmp"});
        link("libWorkbench.so");
        link("libMergeway.so");
        link("libCauseway.so");
    }

    void git(std::vector<std::string> arguments, const fs::path& folder) const {
        arguments.insert(arguments.begin(), "/usr/bin/git");
        const vexo::testing::ProgramResult result =
            vexo::testing::runProgram(arguments, folder, {{"HOME", user.string()}, {"GIT_CONFIG_NOSYSTEM", "1"}});
        ASSERT_EQ(result.status, 0) << result.error;
    }

    // Starts the core, the engine and the host; the engine's port once the host greeted it (0 when never).
    std::uint16_t start() {
        const std::uint16_t port = startEngine();
        if (port == 0) return 0;
        const std::size_t greetings = count(log(), "\"engine.link.hello\"");
        host = EndToEnd::start("vexo", {"--plugins", (temporary.path() / "plugins").string()});
        return eventually([&] { return count(log(), "\"engine.link.hello\"") > greetings; }) ? port : 0;
    }

    // The page as a new connection gets it once it satisfies `ready` (nothing when it never did).
    std::unique_ptr<Page> pageWhen(const std::function<bool(const Page&)>& ready) {
        std::unique_ptr<Page> page;
        eventually([&] {
            page = open();
            return page && ready(*page);
        });
        return page && ready(*page) ? std::move(page) : nullptr;
    }

    std::unique_ptr<Page> open() {
        const auto [port, token] = frontAddress();
        if (port == 0) return nullptr;
        auto page = std::make_unique<Page>();
        std::optional<std::string> html = openFirstPage(page->client, port, token);
        if (!html || html->empty()) return nullptr;
        page->root = parseHtml(*html);
        return page;
    }

    std::vector<base::Json> claudeStarts() const {
        std::vector<base::Json> records;
        try {
            const std::string text = base::readTextFile(temporary.path() / "claude" / "fake-claude" / "invocations.jsonl");
            base::JsonLineReader lines(text);
            while (lines.next()) records.push_back(lines.parse());
        } catch (const std::exception&) {
            // None yet.
        }
        return records;
    }

    vexo::testing::LoopbackServer service;
    fs::path user = temporary.path() / "user";
    fs::path bin = temporary.path() / "bin";
    fs::path app = user / "code" / "app";
};

TEST_F(PullRequestsEndToEnd, TheProjectPageShowsThePullRequestOnItsLaneAndAClaudeSessionThereWorksInLanes) {
    const std::uint16_t port = start();
    ASSERT_NE(port, 0) << log();

    // The Projects tab, then the project's card.
    std::unique_ptr<Page> page = pageWhen([](const Page& shown) { return shown.has(isProjectsTab); });
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap(isProjectsTab));
    page = pageWhen([](const Page& shown) { return shown.shows("app"); });
    ASSERT_TRUE(page) << log();
    ASSERT_TRUE(page->tap([](const HtmlElement& e) { return e.ownText == "app"; }));

    page = pageWhen([](const Page& shown) { return shown.shows(title) && shown.shows("login-redirect"); });
    ASSERT_TRUE(page) << log();
    EXPECT_TRUE(page->shows("Pull requests"));
    EXPECT_TRUE(page->shows("Approved"));
    EXPECT_TRUE(page->shows("Checks passed"));
    const std::vector<vexo::testing::LoopbackServer::Received> asked = service.received();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_EQ(asked[0].target, "/graphql");
    EXPECT_NE(asked[0].body.find("\"owner\":\"acme\""), std::string::npos) << asked[0].body;
    // Ada's picture is fetched from the loopback service and drawn in place of her initial.
    ASSERT_TRUE(eventually([&] {
        for (const auto& request : service.received())
            if (request.target == "/u/ada?s=40") return true;
        return false;
    }));
    page = pageWhen([](const Page& shown) { return shown.has(isDrawnPicture); });
    EXPECT_TRUE(page) << "no picture on the page";

    // A Claude session started in the project is told to work in lanes. The first look for lane runs
    // as the plug-in starts and launches before its end get nothing, so a session is started again
    // until one is told.
    std::string started;
    std::size_t starts = 0;
    ASSERT_TRUE(eventually([&] {
        started = resultText(post(
            port, "/mcp/s1", call("spawn_session", R"({"agent":"claude","folder":")" + app.string() + R"(","prompt":"hello"})")));
        if (!started.starts_with("Started session ") || !eventually([&] { return claudeStarts().size() > starts; })) return false;
        starts = claudeStarts().size();
        return claudeStarts().back().stringAt("appendSystemPrompt").has_value();
    })) << started << "\n" << log();
    const base::Json record = claudeStarts().back();
    const std::string instructions = record.stringAt("appendSystemPrompt").value_or("");
    EXPECT_TRUE(instructions.starts_with("This computer uses lane for changes in git repositories.")) << instructions;
    EXPECT_TRUE(instructions.ends_with("\n\nOne lane per change.")) << instructions;
    const base::Json* variables = record.find("environment");
    ASSERT_TRUE(variables);
    EXPECT_TRUE(variables->stringAt("PATH").value_or("").starts_with(bin.string() + ":")) << variables->stringAt("PATH").value_or("");
}

}  // namespace
}  // namespace vexo::mergeway

// The page tools against a fake stage and fake preview pages: every answer and refusal, the names
// they give tabs, re-pointing, page text limits and script results.

#include "Tools/PageTools.h"

#include "Kit/Coding.h"
#include "Kit/JSONValue.h"
#include "Kit/MCP.h"
#include "Kit/PreviewState.h"

#include "Base/JsonParser.h"

#include "Testing/FakeHost.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace vexo::peephole {
namespace {

using vexo::testing::FakeHost;

// Each test sends a tool's arguments as JSON and compares the single string that comes back,
// whether answer or refusal. `call` turns the JSON into an MCPCall whose stage handle reads and
// appends to the fixture's `stage`, and `finish` drives the tool's coroutine on the fake loop
// until it ends. The stage and the fake tabs are separate state: a tab that a tool opens lands in
// `stage` alone, so a test has to enter its id in `controllers` or `pages` before a tool can
// re-point or read it. The type constant ties the two together, since the tools are told which tab
// type counts as a preview.
constexpr const char* previewType = "preview.preview";

struct FakePage : PreviewPage {
    WebSurface::Page shown;
    std::string lastScript;
    // No value stands for a script that produced nothing, which the tool reports as "undefined".
    // Tests replace this function to give other results or to throw.
    std::function<std::optional<std::string>()> answer = [] { return std::nullopt; };

    rt::Task<WebSurface::Page> readPage() override { co_return shown; }
    // The script is recorded before `answer` runs, so `lastScript` is set even when `answer`
    // throws. Such an exception reaches the tool when it awaits this task.
    rt::Task<std::optional<std::string>> run(std::string script) override {
        lastScript = script;
        co_return answer();
    }
};

// Two maps are kept because a tab may have a controller and still show no web page, as a picture
// does. A test fills in the maps that its case needs.
struct FakeTabs : PreviewTabs {
    std::map<UUID, std::shared_ptr<FakePage>> pages;  // tabs with a web viewer
    std::map<UUID, std::optional<URL>> controllers;    // every tab with a controller, and what it was shown

    bool show(const UUID& tab, const URL& url) override {
        auto found = controllers.find(tab);
        // The lookup must not insert: a tab without a controller has to answer false and stay
        // unknown, where `controllers[tab]` would create an entry for it.
        if (found == controllers.end()) return false;
        found->second = url;
        return true;
    }
    std::shared_ptr<PreviewPage> page(const UUID& tab) override {
        auto found = pages.find(tab);
        return found == pages.end() ? nullptr : found->second;
    }
};

struct PageToolsTest : ::testing::Test {
    FakeHost::Fixture fixture;
    vexo::testing::ScratchFolder scratch;
    // Declared after `scratch` because members are built in declaration order and this one reads
    // the scratch path. With HOME set to that folder, "~/Desktop/shot.png" means the file a test
    // made under Desktop in the scratch folder.
    vexo::testing::ScopedEnvironment home{"HOME", scratch.path().string()};
    std::shared_ptr<FakeTabs> tabs = std::make_shared<FakeTabs>();
    std::vector<OpenTab> stage;

    // The new tab has no saved state and no entry in `tabs`. The returned id is the key a test
    // uses to give it a page or a controller.
    UUID addTab(const std::string& type, const std::string& title) {
        UUID id = UUID::random();
        stage.push_back({TabInfo{id, type, title}, std::nullopt});
        return id;
    }
    // The text must be a JSON object, because the result of `asObject` is used without a check.
    // Its members become the tool's argument map.
    std::shared_ptr<MCPCall> call(const std::string& json) {
        JSONValue value = decodeValue<JSONValue>(base::parseJson(json));
        std::map<std::string, JSONValue> arguments(value.asObject()->begin(), value.asObject()->end());
        // The first function hands out a copy of the stage as it is at that moment; the second
        // plays the host opening a tab and always succeeds. Both hold `this`, so the call must not
        // outlive the fixture.
        MCPStage handle{[this] { return stage; },
                        [this](const std::string& type, const std::optional<std::string>& title,
                               const std::optional<Data>& state) -> std::optional<UUID> {
                            UUID id = UUID::random();
                            // The state the tool passes is kept as raw bytes so that a test can
                            // decode it. A tab opened without a title gets an empty one.
                            stage.push_back({TabInfo{id, type, title.value_or("")}, state});
                            return id;
                        },
                        [](const UUID&) {}};
        return std::make_shared<MCPCall>(SessionID("019a2b-s1"), std::move(arguments), std::move(handle));
    }
    // The tool's answer, or "refused: " and its error text.
    std::string finish(rt::Task<std::string> task) {
        std::optional<std::string> answer;
        std::string refusal;
        bool done = false;
        // The task and the output reference are parameters rather than captures, because
        // parameters live in the coroutine's own frame while captures would stay behind in the
        // lambda object. The reference to `answer` stays valid because `finish` does not return
        // before the task is done.
        auto keep = [](rt::Task<std::string> inner, std::optional<std::string>& out) -> rt::Task<void> {
            out = co_await std::move(inner);
        };
        // The completion callback runs for success and failure alike. It sets `done` first, so the
        // wait below ends even when the tool refused.
        rt::spawn(fixture.loop, keep(std::move(task), answer), {}, [&](std::exception_ptr failure) {
            done = true;
            try {
                // Rethrowing is how the error's type is found. Only an MCPToolError becomes a
                // refusal; another exception is not turned into text and leaves the callback.
                if (failure) std::rethrow_exception(failure);
            } catch (const MCPToolError& error) {
                refusal = "refused: " + error.description();
            }
        });
        fixture.loop.runUntil([&] { return done; });
        // The optional tells an empty answer from no answer: a tool that returns "" gives "", and
        // the refusal is used only when nothing was assigned.
        return answer ? *answer : refusal;
    }
    // These three members have the same names as the tools they call, so the `peephole::` prefix
    // is needed to reach the free functions instead of recursing.
    std::string showURL(const std::string& json) { return finish(peephole::showURL(call(json), previewType, tabs)); }
    std::string readPage(const std::string& json) { return finish(peephole::readPage(call(json), previewType, tabs)); }
    std::string runJS(const std::string& json) { return finish(peephole::runJS(call(json), previewType, tabs)); }
};

TEST_F(PageToolsTest, ShowURLRefusals) {
    // The folder and the document really exist, so the last two cases are refused for their kind
    // and not because nothing is at the path.
    scratch.folder("plain");
    scratch.file("notes.docx");
    std::string root = scratch.path().string();
    const std::pair<std::string, std::string> cases[] = {
        {R"({})", "refused: url is required"},
        {R"({"url":3})", "refused: url must be a text."},
        {R"({"url":"docs/a.md"})", "refused: not an http(s) URL or absolute path: docs/a.md"},
        {R"({"url":"ftp://example.com/a.md"})", "refused: not an http(s) URL or absolute path: ftp://example.com/a.md"},
        {R"({"url":"/nowhere/a.md"})", "refused: no file at /nowhere/a.md"},
        // A file URL of another computer is not read as this one's file at the same path.
        {R"({"url":"file://other-host/share/x.html"})", "refused: not a file on this computer: file://other-host/share/x.html"},
        {R"({"url":"file://localhost/nowhere/x.html"})", "refused: no file at /nowhere/x.html"},
        {R"({"url":"file:///nowhere/x.html"})", "refused: no file at /nowhere/x.html"},
        {R"({"url":")" + root + R"(/plain"})", "refused: VEXO can't preview plain"},
        {R"({"url":")" + root + R"(/notes.docx"})", "refused: VEXO can't preview notes.docx"},
    };
    for (const auto& [json, answer] : cases) EXPECT_EQ(showURL(json), answer) << json;
    // Checked once after all the cases: a refused call must not leave a tab behind.
    EXPECT_TRUE(stage.empty());
}

TEST_F(PageToolsTest, ShowURLOpensAHomePathBesideTheSession) {
    std::filesystem::path shot = scratch.file("Desktop/shot.png", "png");
    URL url = URL::fileURL(shot.string());
    EXPECT_EQ(showURL(R"({"url":"~/Desktop/shot.png"})"),
              "Showing " + url.string() + " in a new tab, shot.png, beside this session.");
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_EQ(stage[0].info.type, previewType);
    EXPECT_EQ(stage[0].info.title, "shot.png");
    // The state saved with the tab holds the file URL that "~" expanded to and the name taken from
    // the file, so neither has to be worked out again.
    EXPECT_EQ(PreviewState::decode(stage[0].state), (PreviewState{url, "shot.png", std::nullopt}));

    // The same file under another name opens a second tab, because tabs are matched by name and
    // none is called "again" yet. The given name also replaces the file's own.
    EXPECT_EQ(showURL(R"({"url":")" + url.string() + R"(","name":"again"})"),
              "Showing " + url.string() + " in a new tab, again, beside this session.");
}

TEST_F(PageToolsTest, ShowURLNamesAServerByItsHostAndRepointsItsTab) {
    EXPECT_EQ(showURL(R"({"url":"http://127.0.0.1:5173/"})"),
              "Showing http://127.0.0.1:5173/ in a new tab, 127.0.0.1, beside this session.");
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_EQ(stage[0].info.title, "127.0.0.1");
    // The tab so far exists on the stage alone. This entry gives it a controller that has shown
    // nothing yet, so `show` can accept the next address.
    tabs->controllers[stage[0].info.id] = std::nullopt;

    EXPECT_EQ(showURL(R"({"url":"http://127.0.0.1:5173/about"})"), "Showing http://127.0.0.1:5173/about in 127.0.0.1.");
    EXPECT_EQ(stage.size(), 1u);
    EXPECT_EQ(tabs->controllers[stage[0].info.id], URL("http://127.0.0.1:5173/about"));
}

TEST_F(PageToolsTest, ShowURLLeavesATabOfAnotherTypeAlone) {
    // The name matches but the type does not, so the terminal must be left as it is. The result is
    // two tabs called "server", with the new preview second.
    addTab("vexo.terminal", "server");
    EXPECT_EQ(showURL(R"({"url":"https://example.com/a.pdf","name":"server"})"),
              "Showing https://example.com/a.pdf in a new tab, server, beside this session.");
    ASSERT_EQ(stage.size(), 2u);
    EXPECT_EQ(stage[1].info.type, previewType);
    EXPECT_EQ(stage[1].info.title, "server");
}

TEST_F(PageToolsTest, ReadPageRefusals) {
    addTab("vexo.terminal", "shell");
    UUID picture = addTab(previewType, "shot.png");
    // The picture has a controller but no page, so it gets the same refusal as the terminal
    // although its type is right.
    tabs->controllers[picture] = std::nullopt;
    const std::pair<std::string, std::string> cases[] = {
        {R"({})", "refused: no tab named ; call list_panes"},
        {R"({"name":"missing"})", "refused: no tab named missing; call list_panes"},
        {R"({"name":"shell"})", "refused: shell isn't a web preview"},
        {R"({"name":"shot.png"})", "refused: shot.png isn't a web preview"},
    };
    for (const auto& [json, answer] : cases) EXPECT_EQ(readPage(json), answer) << json;
    // Without any tabs object the same call that was refused for shot.png above now says "no
    // preview", so that condition is answered ahead of the one about the tab's kind.
    tabs.reset();
    EXPECT_EQ(readPage(R"({"name":"shot.png"})"), "refused: no preview");
}

TEST_F(PageToolsTest, ReadPageGivesAddressTitleAndTwentyThousandCharacters) {
    auto page = std::make_shared<FakePage>();
    tabs->pages[addTab(previewType, "app")] = page;
    // The text is 24,999 letters and one two-byte character, 25,000 characters in all. The answer
    // keeps the first 20,000, which are all "a", and adds no mark where it was cut.
    page->shown = {URL("http://127.0.0.1:5173/done"), "Done", std::string(24'999, 'a') + "\xC3\xA9"};
    EXPECT_EQ(readPage(R"({"name":"app"})"), "url: http://127.0.0.1:5173/done\ntitle: Done\n\n" + std::string(20'000, 'a'));
    // Text under the limit comes back whole, with its non-ASCII character intact. A missing
    // address and an empty title still get their lines, so the layout of the answer does not
    // change.
    page->shown = {std::nullopt, "", "short é"};
    EXPECT_EQ(readPage(R"({"name":"app"})"), "url: \ntitle: \n\nshort é");
}

TEST_F(PageToolsTest, RunJSAnswersWithTheValuesJSON) {
    auto page = std::make_shared<FakePage>();
    tabs->pages[addTab(previewType, "app")] = page;
    EXPECT_EQ(runJS(R"({"name":"app"})"), "refused: script is required");
    // The page's JSON is passed on as it is: a string keeps its quotes, and "null" stays distinct
    // from a missing value, which becomes "undefined".
    const std::pair<std::optional<std::string>, std::string> results[] = {
        {"2", "2"}, {R"("x")", R"("x")"}, {std::nullopt, "undefined"}, {"null", "null"}};
    for (const auto& [value, answer] : results) {
        page->answer = [value] { return value; };
        EXPECT_EQ(runJS(R"({"name":"app","script":"return 1 + 1"})"), answer);
    }
    // The body is wrapped in an async function so that `return` and `await` work in it. The line
    // breaks matter: a body ending in a `//` comment would otherwise swallow the closing brace.
    EXPECT_EQ(page->lastScript, "(async () => {\nreturn 1 + 1\n})()");
    // `finish` turns only an MCPToolError into text, so this passes only if the tool converts the
    // page's ScriptError into its own refusal.
    page->answer = []() -> std::optional<std::string> { throw WebSurface::ScriptError::failed("boom is not defined"); };
    // The raw string needs the J delimiter because the script's `boom()"` contains the characters
    // that would end a plain one.
    EXPECT_EQ(runJS(R"J({"name":"app","script":"boom()"})J"), "refused: the script failed: boom is not defined");
    tabs.reset();
    EXPECT_EQ(runJS(R"({"name":"app","script":""})"), "refused: no preview");
}

TEST_F(PageToolsTest, ToolsAreRegisteredWithTheirSchemas) {
    auto host = FakeHost::make();
    auto scope = host->makeScope("preview");
    agentTools(scope, previewType, tabs);
    const std::pair<std::string, std::string> schemas[] = {
        {"show_url",
         R"({"type":"object","properties":{"url":{"type":"string","description":"An http(s) URL or an absolute file path."},)"
         R"("name":{"type":"string","description":"Tab name; defaults to the host or file name."}},"required":["url"]})"},
        {"read_page",
         R"({"type":"object","properties":{"name":{"type":"string","description":"Tab name, as list_panes shows it."}},"required":["name"]})"},
        {"run_js",
         R"({"type":"object","properties":{"name":{"type":"string","description":"Tab name, as list_panes shows it."},)"
         R"("script":{"type":"string","description":"Function body, e.g. return document.title"}},"required":["name","script"]})"},
    };
    for (const auto& [name, schema] : schemas) {
        // The host files a contribution under the scope's name, a dot and the tool's name, so
        // "show_url" is found as "preview.show_url".
        const FakeHost::Registration* registration = host->registration("preview." + name);
        ASSERT_TRUE(registration) << name;
        const auto& tool = std::get<Contribution::MCPTool>(registration->contribution.payload);
        // Both sides are compared as decoded values, so spacing in the literals above is
        // irrelevant, but a changed description or required list fails the test.
        EXPECT_EQ(tool.schema, decodeValue<JSONValue>(base::parseJson(schema))) << name;
        EXPECT_FALSE(tool.description.empty());
    }
    const auto& show = std::get<Contribution::MCPTool>(host->registration("preview.show_url")->contribution.payload);
    // Only the opening words are fixed here; the rest of the description can be reworded without
    // touching this test.
    EXPECT_TRUE(show.description.starts_with("Show a web page or local file in a tab beside this session's terminal"));
    scope->dispose();
}

}  // namespace
}  // namespace vexo::peephole

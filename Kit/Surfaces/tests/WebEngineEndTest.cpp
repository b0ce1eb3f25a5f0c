// The web engine's end: once its last user lets go, the browser and every helper of its process
// group have ended, whether it ends by itself, its helpers linger a moment, or it does not end.

#include "Web/Browser.h"
#include "Web/WebPage.h"

#include "Kit/MainThread.h"
#include "Runtime/Clock.h"
#include "TestSupport/PageServer.h"
#include "TestSupport/ProcessGone.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace vexo {
namespace {

class WebEngineEndTest : public ::testing::Test {
protected:
    void SetUp() override { before = web::Browser::settings(); }
    // The next test's engine is the real one again.
    void TearDown() override { web::Browser::configure(before); }

    // An engine program of the test: a shell script in place of Chromium.
    std::filesystem::path engineScript(const std::string& body) {
        const std::filesystem::path script = folder.path() / "engine";
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0700);
        return script;
    }

    web::Browser::Settings before;
    testing::ScratchFolder folder;
    rt::MainLoop loop{rt::Clock::real()};
    MainThread::Binding binding{loop};
};

TEST_F(WebEngineEndTest, NoProcessOfTheEngineRunsOnceItsLastUserHasLetGo) {
    struct Case {
        const char* engine;
        const char* body;
    } cases[] = {
        // Ends when its command pipe closes, while a helper it started goes on a moment after.
        {"a helper outlives the browser", "(cat <&3 >/dev/null; sleep 1) &\nexec cat <&3 >/dev/null"},
        // Takes no notice of its command pipe: ended after its grace.
        {"the engine does not end", "sleep 600 &\nexec sleep 600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        web::Browser::configure({.executable = engineScript(c.body), .profile = folder.path() / "WebData"});
        std::shared_ptr<web::Browser> engine = web::Browser::shared(loop);
        const pid_t group = engine->pid();
        ASSERT_TRUE(loop.runUntil([&] { return testing::processesRunningInGroup(group).size() >= 2; },
                                  std::chrono::seconds(60)));
        engine.reset();
        EXPECT_EQ(testing::processesRunningInGroup(group), std::vector<std::string>{});
    }
}

TEST_F(WebEngineEndTest, ChromiumEndsWithEveryHelperWhenItsLastPageCloses) {
    web::Browser::configure({.profile = folder.path() / "WebData", .namesToLoopback = true});
    testing::PageServer server(std::map<std::string, testing::PageServer::Page>{{"/page.html", {"<p>page</p>"}}});
    bool loaded = false;
    auto page = web::WebPage::make(loop, {.loaded = [&] { loaded = true; }});
    page->navigate(server.url("/page.html"));
    ASSERT_TRUE(loop.runUntil([&] { return loaded; }, std::chrono::seconds(60)));
    std::shared_ptr<web::Browser> engine = web::Browser::shared(loop);
    const pid_t group = engine->pid();
    ASSERT_GT(testing::processesRunningInGroup(group).size(), 1u) << "the browser and its helpers";

    page->close();
    ASSERT_EQ(engine.use_count(), 1) << "the page has let go of the engine";
    engine.reset();
    EXPECT_EQ(testing::processesRunningInGroup(group), std::vector<std::string>{});
}

}  // namespace
}  // namespace vexo

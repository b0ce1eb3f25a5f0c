// The plug-in in a fake host: what its activation registers, the opener's state, the reload
// command's enabled test, and the map from tab to controller living as long as the tab's scope.

#include "Controller/PreviewController.h"
#include "Peephole.h"

#include "Kit/Contributions.h"
#include "Kit/PluginScope.h"
#include "Kit/PreviewState.h"
#include "Kit/TabContext.h"

#include "Testing/FakeHost.h"
#include "Testing/FakeWorkspace.h"

#include "TestSupport/ScratchFolder.h"

#include "Web/Browser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vexo::peephole {
namespace {

// Activates a real Peephole on a fake host's scope, then finds its contributions by id and calls
// them the way a host would. The web engine is configured before activation, so it is set up by
// the time a test shows a web preview. `showTab` gives each tab a child of the plug-in's scope,
// and building the view is what creates the tab's controller, which the plug-in then finds by tab
// id. At the end the plug-in's scope is disposed first and the loop drained afterwards, while the
// host and the loop still exist.
struct PeepholePluginTest : ::testing::Test {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("preview");
    std::shared_ptr<Peephole> plugin = std::make_shared<Peephole>();

    PeepholePluginTest() {
        // Web previews start the web engine: its profile stays in the test's folder.
        web::Browser::configure({.profile = scratch.path() / "WebData"});
        plugin->activate(scope);
    }
    ~PeepholePluginTest() override {
        scope->dispose();
        loop.loop.runUntilIdle();
    }

    template <typename P>
    const P& payload(const std::string& id) {
        // The returned reference points into the host's registration, so it is good for as long as
        // that registration is. `std::get` throws if the id belongs to another kind of
        // contribution.
        const auto* registration = host->registration(id);
        EXPECT_TRUE(registration) << id;
        return std::get<P>(registration->contribution.payload);
    }
    // An empty result means the opener declines the URL, which is how the tests below tell what a
    // preview does not take.
    std::optional<OpenedTab> open(const URL& url) { return payload<Contribution::Opener>("preview.files").tab(url); }
    const Contribution::Command& reload() { return payload<Contribution::Command>("preview.reload"); }
    // Builds the view of a preview tab as the host does, on a scope of the tab's own.
    std::shared_ptr<TabContext> showTab(std::optional<Data> state) {
        // The two empty callbacks drop saved states and title changes, as these tests look only at
        // the plug-in's map and the controller.
        auto tab = TabContext::make(TabInfo{UUID::random(), "preview.preview", "Preview"}, scope->child("tab"),
                                    std::move(state), [](const std::optional<Data>&) {}, [](const std::string&) {});
        // Nothing is kept of the view made here. The call is needed for its effect: without it the
        // tab would have no controller.
        payload<Contribution::TabType>("preview.preview").view(tab).makeNSView(PluginView::Sizing::fill);
        return tab;
    }
};

TEST_F(PeepholePluginTest, RegistersTheTabTypeOpenerCommandAndPageTools) {
    const auto& type = payload<Contribution::TabType>("preview.preview");
    EXPECT_EQ(type.title, "Preview");
    EXPECT_EQ(type.symbol, "eye");
    EXPECT_TRUE(type.showsInNewTab);
    EXPECT_FALSE(type.showsThreads);
    EXPECT_EQ(payload<Contribution::Opener>("preview.files").title, "Preview");
    EXPECT_EQ(payload<Contribution::Opener>("preview.files").priority, 0);
    EXPECT_EQ(reload().title, "Reload Preview");
    EXPECT_FALSE(reload().key);
    EXPECT_FALSE(reload().menu);
    for (const char* tool : {"preview.show_url", "preview.read_page", "preview.run_js"})
        EXPECT_TRUE(host->registration(tool)) << tool;
}

TEST_F(PeepholePluginTest, TheOpenerTakesWhatAPreviewShowsWithOnlyItsURL) {
    // The upper-case extension is deliberate: the file's kind must be recognised whatever the case
    // of its ending.
    URL markdown = URL::fileURL(scratch.file("README.MD", "# a\n").string());
    std::optional<OpenedTab> opened = open(markdown);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->type, "preview.preview");
    ASSERT_TRUE(opened->state);
    EXPECT_EQ(*opened->state, (PreviewState{markdown, {}, {}}.encoded()));
    // Looking at the raw bytes shows that an unset name or gallery is left out altogether and not
    // written as an empty entry.
    std::string text(opened->state->begin(), opened->state->end());
    EXPECT_EQ(text.find("name"), std::string::npos);
    EXPECT_EQ(text.find("gallery"), std::string::npos);
    EXPECT_TRUE(open(URL("https://example.com/a.pdf")));
    // The file exists, so it is its unknown ending that gets it declined.
    EXPECT_FALSE(open(URL::fileURL(scratch.file("archive.zzq", "").string()))) << "no platform type";
    EXPECT_TRUE(open(URL::fileURL(scratch.file("shot.png", "png").string())));
    EXPECT_TRUE(open(URL::fileURL(scratch.file("paper.pdf", "%PDF").string())));
    // The .md ending does not help here, because the scheme is refused.
    EXPECT_FALSE(open(URL("ftp://example.com/a.md")));
}

TEST_F(PeepholePluginTest, ReloadIsEnabledOnlyOnAFocusedPreviewTab) {
    EXPECT_FALSE(reload().isEnabled()) << "nothing focused";
    // A focused tab alone is not enough: its type must be the preview type.
    host->fakeWorkspace->setFocusedTab(TabInfo{UUID::random(), "chat.chat", "Chat"});
    EXPECT_FALSE(reload().isEnabled());
    host->fakeWorkspace->setFocusedTab(TabInfo{UUID::random(), "preview.preview", "Preview"});
    EXPECT_TRUE(reload().isEnabled());
    reload().run();  // a preview tab without a view has no controller: nothing happens
}

TEST_F(PeepholePluginTest, ATabsControllerLastsAsLongAsItsScope) {
    auto tab = showTab(PreviewState{URL::fileURL(scratch.file("a.txt", "x").string()), {}, {}}.encoded());
    // Holding the controller here keeps the object alive past the tab's scope, so the checks after
    // `dispose` test the plug-in's map and not the object's lifetime.
    std::shared_ptr<PreviewController> controller = plugin->controller(tab->tab().id);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(plugin->page(tab->tab().id)) << "a text file is shown as a web page";
    auto missing = showTab(PreviewState{URL::fileURL((scratch.path() / "gone.txt").string()), {}, {}}.encoded());
    // A missing file still gets a controller, which shows a message. Having a controller and
    // having a page are therefore separate questions.
    EXPECT_TRUE(plugin->controller(missing->tab().id));
    EXPECT_FALSE(plugin->page(missing->tab().id)) << "a message has no page";
    EXPECT_TRUE(plugin->show(tab->tab().id, URL::fileURL(scratch.file("b.txt", "y").string())));
    // The controller fetched before `show` carries the new file, so re-pointing reuses the tab's
    // controller instead of making another.
    EXPECT_EQ(controller->state()->url.lastPathComponent(), "b.txt");
    // Closing the tab must remove its entry: from here on the lookups give nothing and `show`
    // returns false, even though `controller` is still held above.
    tab->scope()->dispose();
    EXPECT_FALSE(plugin->controller(tab->tab().id));
    EXPECT_FALSE(plugin->show(tab->tab().id, URL("https://example.com/")));
    EXPECT_FALSE(plugin->page(tab->tab().id));
}

}  // namespace
}  // namespace vexo::peephole

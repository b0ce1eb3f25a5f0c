#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/NativeView.h"
#include "UI/Views.h"

#include "Runtime/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

class Recorder : public NativeView {
public:
    std::vector<std::string> events;
    int updates = 0;

protected:
    void viewDidMoveToWindow() override { events.push_back(window() ? "window" : "no window"); }
    void viewDidHide() override { events.push_back("hide"); }
    void viewDidUnhide() override { events.push_back("unhide"); }
    void viewDidChangeEffectiveAppearance() override { events.push_back("appearance"); }
};

}  // namespace

TEST(NativeView, ToldOfWindowsHidingAndAppearance) {
    auto window = NativeWindow::make();
    auto container = std::make_shared<NativeView>();
    auto view = std::make_shared<Recorder>();
    container->addSubview(view);
    EXPECT_TRUE(view->events.empty());

    window->setContentView(container);
    container->setHidden(true);
    view->setHidden(true);   // already hidden through its ancestor: nothing to tell
    container->setHidden(false);
    view->setHidden(false);
    window->setAppearance(NativeAppearance(NativeAppearance::Name::darkAqua));
    view->removeFromSuperview();
    EXPECT_EQ(view->events, (std::vector<std::string>{"window", "hide", "unhide", "appearance", "no window"}));
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_TRUE(container->subviews().empty());
}

TEST(NativeView, HostingViewVisibilityFollowsWindowAndHiddenAncestors) {
    auto host = std::make_shared<HostingView>(Text("x"));
    auto visibility = host->visibility();
    int changes = 0;
    auto off = visibility->onChange([&changes] { ++changes; });
    EXPECT_FALSE(visibility->isShown());

    auto window = NativeWindow::make();
    auto other = NativeWindow::make();
    auto tab = std::make_shared<NativeView>();
    tab->addSubview(host);
    EXPECT_FALSE(visibility->isShown());
    window->setContentView(tab);
    EXPECT_TRUE(visibility->isShown());
    tab->setHidden(true);
    EXPECT_FALSE(visibility->isShown());
    tab->setHidden(false);
    EXPECT_TRUE(visibility->isShown());
    EXPECT_EQ(changes, 3);
    // Straight from one window to another: shown throughout, nobody told.
    other->setContentView(tab);
    EXPECT_TRUE(visibility->isShown());
    EXPECT_EQ(changes, 3);
    tab->removeFromSuperview();
    EXPECT_FALSE(visibility->isShown());
    EXPECT_EQ(changes, 4);
    off();
}

TEST(NativeView, EmbeddedNativeViewsLiveAsLongAsTheirPlace) {
    rt::Observable<bool> shown{true};
    rt::Observable<int> value{1};
    int made = 0;
    auto host = std::make_shared<HostingView>(Lazy([&] {
        std::vector<View> children{Text("head")};
        if (shown.get())
            children.push_back(Native<Recorder>(
                [&made](const EnvironmentValues&) {
                    ++made;
                    return std::make_shared<Recorder>();
                },
                [&value](Recorder& view, const EnvironmentValues&) { view.updates = value.get(); }));
        return VStack(std::move(children));
    }));
    Rendered tree(host);
    auto native = tree.find(byKind(NodeKind::native));
    auto view = std::dynamic_pointer_cast<Recorder>(native.element().nativeView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), host.get());
    value.set(5);
    tree.tree();
    EXPECT_EQ(view->updates, 5);
    EXPECT_EQ(made, 1);
    shown.set(false);
    tree.tree();
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_TRUE(host->subviews().empty());
}

TEST(NativeView, HostingViewsTakeTheWindowAppearanceUnlessGivenAnEnvironment) {
    auto host = std::make_shared<HostingView>(Lazy([] {
        return Text(env().colorScheme == ColorScheme::dark ? "dark" : "light");
    }));
    auto window = NativeWindow::make();
    window->setContentView(host);
    Rendered tree(host);
    EXPECT_TRUE(tree.find(byText("light")).exists());
    window->setAppearance(NativeAppearance(NativeAppearance::Name::darkAqua));
    EXPECT_TRUE(tree.find(byText("dark")).exists());
    host->setSizing(HostingView::Sizing::intrinsicContentSize);
    ASSERT_TRUE(host->intrinsicContentSize().has_value());
    EXPECT_GT(host->intrinsicContentSize()->width, 0);
    host->setSizing(HostingView::Sizing::none);
    EXPECT_FALSE(host->intrinsicContentSize().has_value());
}

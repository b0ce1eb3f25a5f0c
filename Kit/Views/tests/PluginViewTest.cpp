// Plug-in views: deferred building, sizing, visibility, and the theme reaching built views.

#include "Kit/PluginView.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"
#include "UI/NativeView.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace ui;

// Builds plug-in views through `makeNSView` and checks what the host gets: a hosting view for
// declarative content, or the plug-in's own object for a native view. Counters in the builder
// closures show when content is built, and Lazy bodies show what is evaluated again later. The
// cast gives null for a view that is not a hosting view. Tests that go on to read the tree wrap
// the existing host in `Rendered`, so they see the same view that is put in a window or reached by
// a theme change.
std::shared_ptr<PluginHostingView> hosting(const std::shared_ptr<NativeView>& view) {
    return std::dynamic_pointer_cast<PluginHostingView>(view);
}

TEST(PluginView, EveryMakeBuildsAFreshViewWithItsOwnVisibility) {
    int built = 0;
    PluginView view([&built] {
        ++built;
        return Text("hello");
    });
    // Constructing the view only stores the builder; each make below then runs it once, giving 2.
    EXPECT_EQ(built, 0);
    auto first = hosting(view.makeNSView(PluginView::Sizing::fill));
    auto second = hosting(view.makeNSView(PluginView::Sizing::fill));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(built, 2);
    // Separate state objects let two hosts of one plug-in view be shown and hidden independently.
    EXPECT_NE(first->state(), second->state());

    auto native = std::make_shared<NativeView>();
    PluginView wrapped = PluginView::nativeView([native] { return native; });
    // The closure returns the captured object, and both sizings pass it on as it is, without a
    // hosting view around it.
    EXPECT_EQ(wrapped.makeNSView(PluginView::Sizing::fit), native);
    EXPECT_EQ(wrapped.makeNSView(PluginView::Sizing::fill), native);
}

TEST(PluginView, ContentSeesWhetherItIsShown) {
    PluginView view([] {
        return Lazy([] {
            // Read inside Lazy, so the text can follow a change of visibility; a missing object
            // counts as hidden.
            auto visibility = env().object<ViewVisibility>();
            return Text(visibility && visibility->isShown() ? "shown" : "hidden");
        });
    });
    auto host = hosting(view.makeNSView(PluginView::Sizing::fill));
    Rendered tree(host);
    EXPECT_TRUE(tree.find(byText("hidden")).exists());
    auto window = NativeWindow::make();
    auto tab = std::make_shared<NativeView>();
    tab->addSubview(host);
    window->setContentView(tab);
    EXPECT_TRUE(tree.find(byText("shown")).exists());
    // Hides the parent and not the host itself, so visibility has to take the views around the
    // host into account.
    tab->setHidden(true);
    EXPECT_TRUE(tree.find(byText("hidden")).exists());
    tab->setHidden(false);
    EXPECT_TRUE(tree.find(byText("shown")).exists());
}

TEST(PluginView, FitReportsTheContentsSizeFillReportsNone) {
    PluginView view([] { return Text("x").frame({.width = 120, .height = 40}); });
    auto fit = view.makeNSView(PluginView::Sizing::fit);
    ASSERT_TRUE(fit->intrinsicContentSize().has_value());
    EXPECT_EQ(*fit->intrinsicContentSize(), (Size{120, 40}));
    auto fill = view.makeNSView(PluginView::Sizing::fill);
    // Without an intrinsic size the 120 by 40 content does not hold the view back, and it takes
    // the 800 by 600 frame given next.
    EXPECT_FALSE(fill->intrinsicContentSize().has_value());
    fill->setFrame({{0, 0}, {800, 600}});
    EXPECT_EQ(fill->frame().size, (Size{800, 600}));
}

TEST(PluginView, AThemeChangeReachesABuiltViewWithoutRebuildingIt) {
    int built = 0;
    PluginView view([&built] {
        ++built;
        // The accent is looked up inside the Lazy body, so a new theme needs only that body to run
        // again, not the counted builder around it.
        return Lazy([] { return Text("accent").foreground(env()[vexoAppearance].colors.accent); });
    });
    auto host = hosting(view.makeNSView(PluginView::Sizing::fill));
    Rendered tree(host);
    RGBA before = tree.find(byText("accent")).color();
    EXPECT_EQ(before, Color::system(SystemColor::controlAccent).resolve(ColorTraits{}));

    Appearance red = Appearance::system();
    red.colors.accent = Color::hex("#ff0000");
    AppearanceCenter::shared().apply(red, std::string("red"));
    // Applying the theme marks the host as due for an update; the look-up that follows sees the
    // new colour.
    EXPECT_TRUE(host->needsUpdate());
    EXPECT_EQ(tree.find(byText("accent")).color(), (RGBA{1, 0, 0, 1}));
    EXPECT_EQ(built, 1);
    // The centre is shared by the whole process, so the system appearance is put back for the
    // tests that run after this one.
    AppearanceCenter::shared().apply(Appearance::system(), std::nullopt);
}

TEST(PluginView, EmbeddedViewsKeepTheNativeViewTheyMadeFirst) {
    auto firstNative = std::make_shared<NativeView>();
    auto secondNative = std::make_shared<NativeView>();
    rt::Observable<bool> useSecond{false};
    PluginView first = PluginView::nativeView([firstNative] { return firstNative; });
    PluginView second = PluginView::nativeView([secondNative] { return secondNative; });
    // Reading the observable inside Lazy makes the evaluation depend on it, so setting it causes
    // another one.
    auto tree = render(Lazy([&] { return (useSecond.get() ? second : first).declarativeView(PluginView::Sizing::fill); }));
    auto shown = tree.find(byKind(NodeKind::native));
    EXPECT_EQ(shown.element().nativeView(), firstNative);
    useSecond.set(true);
    EXPECT_EQ(tree.find(byKind(NodeKind::native)).element().nativeView(), firstNative);
    // Two evaluations prove that the switch was seen, so the first native view was kept on purpose
    // and not for lack of an update.
    EXPECT_EQ(tree.host().evaluationCount(), 2u);
}

}  // namespace
}  // namespace vexo

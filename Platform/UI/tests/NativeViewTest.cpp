/*
 * Checks native views against what a window, a scroll view and a hosting view do to them, by
 * changing one object and reading what another was told. Events reach the tests two ways: through
 * overridden hooks, which a recording subclass turns into words, and through subscriptions whose
 * returned callable ends them. Several tests compare a whole list or a count, so a repeated or
 * needless notice fails as surely as a missing one. Where content is declared rather than built by
 * hand, an observable is set, the tree is evaluated again, and then the native side is read.
 */
#include "UI/BitmapView.h"
#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/NativeScrollView.h"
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

// Writes each hook as a word, so a test can compare the whole sequence at once. Moving to a window
// and leaving one arrive through the same hook; window() tells them apart, which relies on it
// already being up to date when the hook runs.
class Recorder : public NativeView {
public:
    std::vector<std::string> events;
    // Holds the last value the update closure of an embedded view wrote, not a number of calls.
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
    // The container has no window yet, so joining it changes nothing the view could be told of.
    EXPECT_TRUE(view->events.empty());

    // The view is not the content view itself; it hears of the window through its container.
    window->setContentView(container);
    int redraws = 0;
    auto off = view->onNeedsDisplay([&redraws] { ++redraws; });
    // Four calls give one "hide" and one "unhide". The view is out of sight while either its own
    // flag or its container's is set, and it is told when that combined state changes, not at each
    // call.
    container->setHidden(true);
    view->setHidden(true);   // already hidden through its ancestor: nothing to tell
    container->setHidden(false);
    view->setHidden(false);
    // Counted from here because hiding and showing may have asked for drawing too; just the
    // request made by the new appearance is checked.
    const int redrawsBefore = redraws;
    window->setAppearance(NativeAppearance(NativeAppearance::Name::darkAqua));
    EXPECT_EQ(redraws, redrawsBefore + 1);  // its colours are drawn for the new appearance
    off();
    // The subscription has ended, yet "no window" is still recorded: the events come from the
    // overridden hooks and do not depend on it.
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
    // A superview is not enough: without a window at the top of the chain the host is not shown.
    EXPECT_FALSE(visibility->isShown());
    window->setContentView(tab);
    EXPECT_TRUE(visibility->isShown());
    tab->setHidden(true);
    EXPECT_FALSE(visibility->isShown());
    tab->setHidden(false);
    EXPECT_TRUE(visibility->isShown());
    // Shown in the window, hidden with the tab, shown again: three changes. The two earlier checks
    // without a window added none.
    EXPECT_EQ(changes, 3);
    // Straight from one window to another: shown throughout, nobody told.
    other->setContentView(tab);
    EXPECT_TRUE(visibility->isShown());
    EXPECT_EQ(changes, 3);
    // The tab is taken out of its window, not the host out of the tab, and the host still counts
    // as no longer shown.
    tab->removeFromSuperview();
    EXPECT_FALSE(visibility->isShown());
    EXPECT_EQ(changes, 4);
    off();
}

TEST(NativeView, EmbeddedNativeViewsLiveAsLongAsTheirPlace) {
    // The two observables are read in different places: shown in the body that lists the children,
    // value in the closure that updates the native view. The first decides whether the view has a
    // place at all, the second changes a view that keeps its place. Both are captured by
    // reference, so they are declared before the host.
    rt::Observable<bool> shown{true};
    rt::Observable<int> value{1};
    int made = 0;
    auto host = std::make_shared<HostingView>(Lazy([&] {
        std::vector<View> children{Text("head")};
        if (shown.get())
            children.push_back(Native<Recorder>(
                [&made](const EnvironmentValues&) {
                    // Counts how often a view is made; it must stay at 1 when just the value
                    // changes, or the embedded view would lose its state.
                    ++made;
                    return std::make_shared<Recorder>();
                },
                [&value](Recorder& view, const EnvironmentValues&) { view.updates = value.get(); }));
        return VStack(std::move(children));
    }));
    Rendered tree(host);
    auto native = tree.find(byKind(NodeKind::native));
    // This shared pointer keeps the recorder alive after the host lets go of it, so its superview
    // can still be asked for at the end.
    auto view = std::dynamic_pointer_cast<Recorder>(native.element().nativeView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), host.get());
    value.set(5);
    // Evaluates the tree after the change, so the checks below see its result.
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
        // The scheme is read from the environment while the body runs, so a new window appearance
        // must make the body run again for the text to change.
        return Text(env().colorScheme == ColorScheme::dark ? "dark" : "light");
    }));
    auto window = NativeWindow::make();
    window->setContentView(host);
    Rendered tree(host);
    EXPECT_TRUE(tree.find(byText("light")).exists());
    window->setAppearance(NativeAppearance(NativeAppearance::Name::darkAqua));
    EXPECT_TRUE(tree.find(byText("dark")).exists());
    // A size is offered under this sizing alone of the two tried here; with none the optional is
    // empty, not a size of zero.
    host->setSizing(HostingView::Sizing::intrinsicContentSize);
    ASSERT_TRUE(host->intrinsicContentSize().has_value());
    EXPECT_GT(host->intrinsicContentSize()->width, 0);
    host->setSizing(HostingView::Sizing::none);
    EXPECT_FALSE(host->intrinsicContentSize().has_value());
}

TEST(NativeView, AWindowTellsOfItsSizeItsLiveResizeAndItsScale) {
    auto window = NativeWindow::make({{0, 0}, {800, 600}});
    auto view = std::make_shared<NativeView>();
    EXPECT_EQ(view->backingScaleFactor(), 2) << "outside a window";
    window->setContentView(view);
    std::vector<std::string> told;
    rt::Off off = window->onNotification([&](WindowNotification notification) {
        // Whatever is neither of the two named notifications is written as a change of scale. The
        // scale is read from the window during the call, so "backing 1" also shows that the new
        // value is in place before anyone is told. The cast to int keeps the text at "1", not
        // "1.000000".
        told.push_back(notification == WindowNotification::didResize          ? "resize"
                       : notification == WindowNotification::didEndLiveResize ? "end"
                                                                              : "backing " + std::to_string(int(window->backingScaleFactor())));
    });
    EXPECT_EQ(view->backingScaleFactor(), 2) << "none reported yet";

    // The view is asked, not the window: it answers for the window it is in.
    window->beginLiveResize();
    EXPECT_TRUE(view->inLiveResize());
    window->setFrame({{0, 0}, {900, 600}});
    window->setFrame({{10, 10}, {900, 600}});  // moved only
    window->endLiveResize();
    window->endLiveResize();  // not resizing any more: nothing to tell
    EXPECT_FALSE(view->inLiveResize());

    // The first call changes 2 to 1 and is told; the second changes nothing; the third leaves 1 in
    // place. Hence a single "backing 1" in the list.
    window->setBackingScaleFactor(1);
    window->setBackingScaleFactor(1);
    window->setBackingScaleFactor(0);  // no scale at all is refused
    EXPECT_EQ(view->backingScaleFactor(), 1);
    EXPECT_EQ(told, (std::vector<std::string>{"resize", "end", "backing 1"}));
    off();
}

namespace {

// A clip view that centres a document smaller than what it shows, and a scroll view that calls
// back once after its first layout with a size, as an image viewer builds them.
class CentringClip final : public NativeClipView {
public:
    // Lets the base class settle the rectangle first, then replaces the origin on each axis where
    // more is shown than the document has. The difference is negative there, and half of it leaves
    // equal blank space on both sides: a document 1000 wide with 1200 shown starts at (1000 -
    // 1200) * 0.5 = -100. The axes are independent, so one can be centred while the other scrolls.
    Rect constrainBoundsRect(Rect proposed) const override {
        Rect rect = NativeClipView::constrainBoundsRect(proposed);
        const Size document = documentSize();
        if (rect.size.width > document.width) rect.origin.x = (document.width - rect.size.width) * 0.5;
        if (rect.size.height > document.height) rect.origin.y = (document.height - rect.size.height) * 0.5;
        return rect;
    }
};

class FirstLayoutScroll final : public NativeScrollView {
public:
    std::function<void()> onFirstLayout;

protected:
    void layout() override {
        NativeScrollView::layout();
        // A layout without a size leaves the callback in place for a later one, since a fit worked
        // out from an empty frame would be meaningless. The base class has laid out by now, so the
        // callback finds the views arranged.
        if (frame().size.width <= 0 || frame().size.height <= 0 || !onFirstLayout) return;
        // The member is emptied before the call, so a layout that the callback itself brings about
        // finds nothing left to run.
        std::exchange(onFirstLayout, nullptr)();
    }
};

}  // namespace

TEST(NativeView, AMagnifyingScrollViewZoomsAboutThePinchAndCentresASmallDocument) {
    auto scroll = std::make_shared<FirstLayoutScroll>();
    scroll->setContentView(std::make_shared<CentringClip>());
    scroll->allowsMagnification = true;
    scroll->minMagnification = 0.05;
    scroll->maxMagnification = 16;
    auto image = std::make_shared<NativeView>();
    image->setFrame({{0, 0}, {1000, 500}});  // 2000 × 1000 pixels at a scale of 2
    scroll->setDocumentView(image);
    int laidOut = 0;
    scroll->onFirstLayout = [&] {
        ++laidOut;
        // The smallest of 0.5 for the width, 0.8 for the height and 1 is 0.5, so the whole picture
        // fits; the 1 keeps a small picture from being enlarged.
        scroll->setMagnification(std::min({500 / 1000.0, 400 / 500.0, 1.0}));  // fitted
    };
    scroll->setFrame({{0, 0}, {0, 0}});
    EXPECT_EQ(laidOut, 0) << "no size yet";
    scroll->setFrame({{0, 0}, {500, 400}});
    // Another layout with a size must not fit the picture again, or a person's zoom would be lost
    // at each resize.
    scroll->setFrame({{0, 0}, {500, 401}});
    EXPECT_EQ(laidOut, 1);
    EXPECT_EQ(scroll->magnification(), 0.5);
    // Fitted in width, the document is centred in height, and stays so as the view grows: 500
    // points tall shown in 802.
    EXPECT_EQ(scroll->contentView()->boundsOrigin(), (Point{0, -151}));
    EXPECT_TRUE(scroll->takesPointerEvents());

    // A pinch doubles about the pointer: the document point under it stays under it.
    scroll->magnify({{250, 200}, 3});  // × 4: magnification 2
    EXPECT_EQ(scroll->magnification(), 2);
    const Rect shown = scroll->contentView()->bounds();
    // The bounds are in document points: 500 / 2 = 250 wide and 401 / 2 = 200.5 high.
    EXPECT_EQ(shown.size, (Size{250, 200.5}));
    // Before the pinch, x = 250 in the view lay over document point 0 + 250 / 0.5 = 500. At scale
    // 2 the pointer is 125 document points from the left edge, so the origin has to be 375.
    EXPECT_NEAR(shown.origin.x + 250 / 2.0, 500, 1e-9);
    scroll->scrollWheel({{}, 0, -100});
    // The wheel moves in view points: 100 of them at scale 2 are 50 in the document.
    EXPECT_NEAR(scroll->contentView()->boundsOrigin().y, shown.origin.y + 50, 1e-9);

    // The wanted scales are tried in turn and the last result is read: after 0.001 is raised to
    // 0.05, -1 must not move it.
    for (double wanted : {100.0, 0.001, -1.0}) scroll->setMagnification(wanted);
    EXPECT_EQ(scroll->magnification(), 0.05) << "held within 0.05 and 16; no scale of zero or below";
    scroll->setMagnification(100);
    EXPECT_EQ(scroll->magnification(), 16);
}

TEST(NativeView, AViewLaidOverTheContentKeepsCoveringItAsTheWindowResizes) {
    auto window = NativeWindow::make({{0, 0}, {800, 600}});
    auto content = std::make_shared<NativeView>();
    window->setContentView(content);
    auto overlay = std::make_shared<NativeView>();
    // Takes the size the content was given by the window, so this has to follow setContentView.
    // The overlay must start out equal to the content, for the mask keeps it in step from there.
    overlay->setFrame({{0, 0}, content->frame().size});
    overlay->autoresizingMask = AutoresizingMask::widthSizable | AutoresizingMask::heightSizable;
    auto badge = std::make_shared<NativeView>();
    badge->setFrame({{10, 10}, {40, 20}});  // no mask: keeps its size
    content->addSubview(badge);
    content->addSubview(overlay);
    EXPECT_EQ(content->subviews().back(), overlay) << "on top of the others";

    // Wider by 200 and lower by 100 at once, so both growing and shrinking are covered.
    window->setFrame({{0, 0}, {1000, 500}});
    EXPECT_EQ(overlay->frame(), (Rect{{0, 0}, {1000, 500}}));
    EXPECT_EQ(badge->frame(), (Rect{{10, 10}, {40, 20}}));
}

TEST(NativeView, ABitmapViewIsDrawnAgainOnlyForAnotherPicture) {
    auto view = std::make_shared<BitmapView>();
    int drawings = 0;
    rt::Off off = view->onNeedsDisplay([&] { ++drawings; });
    auto picture = std::make_shared<NativeImage>(NativeImage{"image/png", {1, 2, 3}, 2, 1});
    view->setImage(picture);
    // The same picture again asks for no drawing.
    view->setImage(picture);
    EXPECT_EQ(drawings, 1);
    // AQID is the base64 form of the bytes 1, 2, 3.
    EXPECT_NE(view->html({}).find("src=\"data:image/png;base64,AQID\""), std::string::npos);
    view->setPixelated(true);
    EXPECT_EQ(drawings, 2);
    EXPECT_NE(view->html({}).find("image-rendering:pixelated"), std::string::npos);
    // The quote in this type would end the src attribute and start an onload one if it were
    // written out as it stands.
    view->setImage(std::make_shared<NativeImage>(NativeImage{"image/png\" onload=\"x", {1}, 1, 1}));
    EXPECT_EQ(view->html({}).find("onload"), std::string::npos) << "a media type that is no plain word is left out";
    off();
}

/*
 * Lays out a preview's content under a reload button that stays on top. Content arrives through
 * `embed`, which fills the view, or `center`, which keeps its own size in the middle; both end in
 * `add`, which lays out at once. `content_` owns these views, while `centred_` only marks which of
 * them `layout` should centre, so the two lists are cleared together.
 */
#include "Controller/PreviewView.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Color.h"
#include "UI/HostingView.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <algorithm>
#include <utility>

namespace vexo::peephole {

namespace {

constexpr double kButtonWidth = 26;
constexpr double kButtonHeight = 22;
constexpr double kButtonTop = 8;
constexpr double kButtonTrailing = 10;
// Both sides together, so 20 points on each.
constexpr double kCentredMargin = 40;

ui::View reloadButtonView(const std::function<void()>& clicked) {
    using namespace ui;
    View symbol = Symbol("arrow.clockwise").accessibilityLabel("Reload Preview");
    // Drawn while the pointer is anywhere over the preview, which is the hover area.
    return withVEXOAppearance(Button([clicked] { if (clicked) clicked(); }, std::move(symbol))
                                  .buttonStyle(ButtonStyle::plain())
                                  .frame({.width = kButtonWidth, .height = kButtonHeight})
                                  .background(RoundedRectangle(6).fill(
                                      Color::system(SystemColor::windowBackground).withAlpha(0.85)))
                                  .help("Reload Preview (Ctrl+R)")
                                  .accessibilityLabel("Reload Preview")
                                  .shownOnHover());
}

}  // namespace

// The button is built from the member because the parameter has already been moved;
// `reloadClicked_` must therefore be declared before `reloadButton_`. The button stays hidden
// until `setCanReload(true)`.
PreviewView::PreviewView(std::function<void()> reloadClicked)
    : reloadClicked_(std::move(reloadClicked)), reloadButton_(std::make_shared<ui::HostingView>(reloadButtonView(reloadClicked_))) {
    isHoverArea = true;
    reloadButton_->setHidden(true);
    reloadButton_->pinnedTopTrailing = ui::NativeView::CornerPin{kButtonTop, kButtonTrailing};
    reloadButton_->setFrame({{0, kButtonTop}, {kButtonWidth, kButtonHeight}});
    addSubview(reloadButton_);
}

PreviewView::~PreviewView() = default;

void PreviewView::setCanReload(bool canReload) {
    canReload_ = canReload;
    updateButton();
}

// The reload button is not in `content_`, so it stays.
void PreviewView::clear() {
    for (const auto& view : content_) view->removeFromSuperview();
    content_.clear();
    centred_.clear();
}

void PreviewView::embed(std::shared_ptr<ui::NativeView> view) {
    view->setFrame({{0, 0}, frame().size});
    add(std::move(view));
}

void PreviewView::center(std::shared_ptr<ui::NativeView> view) {
    // Marked before `add`, whose immediate layout would otherwise stretch the view to the full
    // size.
    centred_.push_back(view.get());
    add(std::move(view));
}

void PreviewView::add(std::shared_ptr<ui::NativeView> view) {
    // Below the reload button: it is taken out and put back on top.
    reloadButton_->removeFromSuperview();
    addSubview(view);
    addSubview(reloadButton_);
    content_.push_back(std::move(view));
    setNeedsLayout();
    layout();
}

void PreviewView::layout() {
    ui::Size size = frame().size;
    for (const auto& view : content_) {
        if (std::find(centred_.begin(), centred_.end(), view.get()) == centred_.end()) {
            view->setFrame({{0, 0}, size});
            continue;
        }
        ui::Size wanted = view->intrinsicContentSize().value_or(ui::Size{});
        // In a 400 by 300 view, content wanting 500 by 20 gets width 360 and sits at (20, 140).
        // The inner `max` keeps the width from going negative in a view narrower than the margin.
        double width = std::min(wanted.width, std::max(0.0, size.width - kCentredMargin));
        view->setFrame({{(size.width - width) / 2, (size.height - wanted.height) / 2}, {width, wanted.height}});
    }
    // Placed from the right edge: at width 400 the button starts at 364.
    reloadButton_->setFrame(
        {{size.width - kButtonTrailing - kButtonWidth, kButtonTop}, {kButtonWidth, kButtonHeight}});
}

void PreviewView::viewDidMoveToWindow() {
    // Leaving a window is not passed on, so the callback can count on there being one.
    if (window() && didMoveToWindow) didMoveToWindow();
}

void PreviewView::updateButton() { reloadButton_->setHidden(!canReload_); }

}  // namespace vexo::peephole

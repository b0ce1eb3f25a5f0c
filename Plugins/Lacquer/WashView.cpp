// The backdrop view: asks the shared cache for its picture at every drawing.

#include "WashView.h"

#include "WashModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "UI/Html.h"
#include "UI/ImageData.h"

namespace lacquer {

namespace {

// Marks the view for display, while it exists.
std::function<void()> redraw(const std::weak_ptr<WashView>& weak) {
    // The capture is weak because these callbacks are stored outside the view. A strong one would
    // keep the view alive, and the destructor that unregisters them would not run.
    return [weak] {
        if (std::shared_ptr<WashView> view = weak.lock()) view->setNeedsDisplay();
    };
}

}  // namespace

// Callbacks are registered here and not in the constructor, since a weak pointer to the view can
// be had only once a shared pointer owns it.
std::shared_ptr<WashView> WashView::make(std::shared_ptr<WashModel> model) {
    auto view = std::make_shared<WashView>(Key{}, std::move(model));
    std::weak_ptr<WashView> weak = view;
    // The key is the view's address, by which the destructor removes the entry again.
    view->model_->images().rendered[view.get()] = redraw(weak);
    // The published value is ignored, as draw reads the current appearance itself.
    view->stopAppearance_ = vexo::AppearanceCenter::shared().observe([weak](const vexo::Appearance&) { redraw(weak)(); });
    // A change of style or tint redraws on the next turn of the loop, after the change is complete.
    view->stopModel_ = view->model_->onChange([weak] { vexo::MainThread::loop().post(redraw(weak)); });
    return view;
}

WashView::WashView(Key, std::shared_ptr<WashModel> model) : model_(std::move(model)) {}

WashView::~WashView() {
    // The model is shared and can outlive this view, so its entry has to go. model_ is still valid
    // here, because members are destroyed after the destructor's body.
    model_->images().rendered.erase(this);
    // make sets both handles after construction, so they may still be empty here.
    if (stopAppearance_) stopAppearance_();
    if (stopModel_) stopModel_();
    for (const auto& off : observers_) off();
}

void WashView::viewDidMoveToWindow() {
    // The old window's subscriptions end before the new window is looked at, so a view moved from
    // one window to another hears only the latter, and a removed view hears neither. Clearing the
    // list keeps the destructor from calling the same handles again.
    for (const auto& off : observers_) off();
    observers_.clear();
    if (std::shared_ptr<vexo::ui::NativeWindow> window = this->window()) {
        // Takes the size the window already has; the notifications below only report later
        // changes.
        fillWindow();
        std::weak_ptr<WashView> weak = std::static_pointer_cast<WashView>(shared_from_this());
        // Resizes, the end of a live resize and a change of backing scale.
        observers_.push_back(window->onNotification([weak](vexo::ui::WindowNotification) {
            if (std::shared_ptr<WashView> view = weak.lock()) {
                // The frame is set before the view is marked, because draw asks for a picture of
                // the frame's size.
                view->fillWindow();
                view->setNeedsDisplay();
            }
        }));
    }
}

void WashView::fillWindow() {
    if (std::shared_ptr<vexo::ui::NativeWindow> window = this->window())
        setFrame({{0, 0}, window->frame().size});
}

void WashView::viewDidChangeEffectiveAppearance() { setNeedsDisplay(); }

vexo::ui::NativeView* WashView::hitTest(vexo::ui::Point) { return nullptr; }

std::optional<WashView::Drawing> WashView::draw(const vexo::ColorTraits& traits) const {
    std::shared_ptr<vexo::ui::NativeWindow> window = this->window();
    if (!window) return std::nullopt;
    const vexo::Appearance& appearance = vexo::AppearanceCenter::shared().current();
    vexo::ui::RGBA base = appearance.colors.windowBackground.resolve(traits);
    vexo::ui::RGBA wash = model_->washColor(appearance).resolve(traits);
    const vexo::ui::Size size = frame().size;
    // The size is in points and the scale turns it into pixels: 300 points at scale 2 give a
    // picture 600 wide. The result may be empty, which html answers with the fill.
    WashImages::Picture picture =
        model_->images().image(size, window->backingScaleFactor(), window->inLiveResize(), Lab(base), Lab(wash),
                               model_->style());
    base.alpha = 1;
    return Drawing{std::move(picture), base};
}

std::string WashView::html(const vexo::ColorTraits& traits) const {
    std::optional<Drawing> drawing = draw(traits);
    if (!drawing) return "<div class=\"vx-native\"></div>";
    // Two failures end in the plain fill below: no picture yet, or a picture that yields no data
    // URL.
    if (drawing->picture)
        if (std::optional<std::string> url = vexo::ui::imageDataURL(*drawing->picture))
            return "<img class=\"vx-native\" alt=\"\" draggable=\"false\" data-wash=\"\" style=\"display:block;width:100%;"
                   "height:100%;object-fit:fill;image-rendering:pixelated;pointer-events:none;\" src=\"" +
                   *url + "\">";
    return "<div class=\"vx-native\" data-wash=\"\" style=\"width:100%;height:100%;pointer-events:none;background:" +
           vexo::ui::cssColor(drawing->fill) + ";\"></div>";
}

}  // namespace lacquer

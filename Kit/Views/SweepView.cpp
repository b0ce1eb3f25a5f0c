// The sweep view: gradient colours, layout and the phase-locked sweep animation.

#include "Kit/SweepView.h"

#include "UI/Html.h"
#include "UI/MediaClock.h"
#include "UI/SystemSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vexo {

double SweepView::LayerAnimation::valueAt(double time) const {
    // Also keeps a zero duration away from the fmod and the division below.
    if (duration <= 0) return to;
    double elapsed = time - beginTime;
    // A repeating animation wraps, a single one stops at its end. From 0 to 200 over 1.6 seconds,
    // 2.0 seconds elapsed wraps to 0.4 and gives 50.
    double phase = repeatsForever ? std::fmod(elapsed, duration) : std::min(elapsed, duration);
    if (phase < 0) phase += duration;
    return from + (to - from) * phase / duration;
}

SweepView::SweepView() { applyColors(); }

SweepView::~SweepView() = default;

void SweepView::set(const ui::Color& color, double band) {
    if (color == color_ && band == band_) return;
    color_ = color;
    band_ = band;
    applyColors();
}

void SweepView::applyColors() {
    ui::RGBA middle = color_.resolve(effectiveAppearance(), ui::AccessibilityDisplay::shared().increaseContrast());
    // The edges are the middle colour with zero alpha, so the band fades out without changing hue.
    // A band of 0.06 puts the stops at 0.44, 0.5 and 0.56.
    ui::RGBA edge = middle;
    edge.alpha = 0;
    gradient_.colors = {edge, middle, edge};
    gradient_.locations = {0.5 - band_, 0.5, 0.5 + band_};
    ++colorApplications_;
}

void SweepView::layout() {
    double width = frame().size.width;
    // The gradient is three widths wide and starts two widths to the left, so its bright middle
    // lies at -0.5 widths. The sweep moves it by two widths to 1.5, crossing the view from outside
    // one edge to outside the other.
    gradient_.frame = {{-2 * width, 0}, {3 * width, frame().size.height}};
    // A change of height alone does not restart the sweep.
    if (width != animatedWidth_) animate();
}

void SweepView::animate() {
    // Removed first, so a view without a window or width is left with no animation running.
    animations_.erase("sweep");
    double width = frame().size.width;
    animatedWidth_ = width;
    if (!window() || width <= 0) return;
    // Begin at the last whole period of the media clock, so every sweep shares one phase.
    double now = ui::mediaTime();
    LayerAnimation sweep;
    sweep.keyPath = "transform.translation.x";
    sweep.from = 0;
    sweep.to = 2 * width;
    sweep.duration = sweepDuration;
    sweep.repeatsForever = true;
    sweep.removedOnCompletion = false;
    sweep.beginTime = now - std::fmod(now, sweepDuration);
    animations_["sweep"] = sweep;
}

void SweepView::viewDidMoveToWindow() {
    animatedWidth_ = -1;
    animate();
}

void SweepView::viewDidChangeEffectiveAppearance() { applyColors(); }

// Clicks pass through to whatever lies beneath the sweep.
ui::NativeView* SweepView::hitTest(ui::Point) { return nullptr; }

std::optional<std::string> SweepView::cssPaint(const ui::ColorTraits& traits) const {
    ui::RGBA middle = color_.resolve(traits);
    ui::RGBA edge = middle;
    edge.alpha = 0;
    std::string stops = ui::cssColor(edge) + " " + ui::cssNumber((0.5 - band_) * 100) + "%," + ui::cssColor(middle) +
                        " 50%," + ui::cssColor(edge) + " " + ui::cssNumber((0.5 + band_) * 100) + "%";
    char delay[32];
    // A negative delay starts the CSS animation partway through its period, so elements created at
    // different moments sweep in step. This relies on the 1.6s written below being equal to
    // sweepDuration.
    std::snprintf(delay, sizeof delay, "%.3fs", -std::fmod(ui::mediaTime(), sweepDuration));
    return std::string("background:linear-gradient(100deg,") + stops +
           ");background-size:300% 100%;background-repeat:no-repeat;animation:vx-sweep 1.6s linear infinite;"
           "animation-delay:" +
           delay + ";";
}

std::string SweepView::html(const ui::ColorTraits& traits) const {
    // The dereference needs no check because cssPaint returns a string on every path.
    return "<div class=\"vx-native vx-sweep\" style=\"width:100%;height:100%;" + *cssPaint(traits) + "\"></div>";
}

}  // namespace vexo

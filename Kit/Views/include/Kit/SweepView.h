#pragma once

// The native view behind shimmer effects: a band of colour swept across the view by an animation
// of its gradient layer, so nothing is redrawn while it sweeps. Every sweep in the process runs in
// the same phase of the media clock, and rebuilding after a resize keeps the band in place. The
// band is drawn in the view's effective appearance. Never takes hits. Main thread.

#include "Kit/Export.h"

#include "UI/Color.h"
#include "UI/NativeView.h"

#include <map>
#include <string>
#include <vector>

namespace vexo {

class VEXO_EXPORT SweepView : public ui::NativeView {
public:
    // The stand-in for the platform's gradient layer, three widths wide.
    struct GradientLayer {
        std::vector<ui::RGBA> colors;
        std::vector<double> locations;
        ui::Point startPoint{0, 0.35};
        ui::Point endPoint{1, 0.65};
        ui::Rect frame;
    };
    // A running basic animation of a layer property.
    struct LayerAnimation {
        std::string keyPath;
        double from = 0;
        double to = 0;
        double duration = 0;
        bool repeatsForever = false;
        bool removedOnCompletion = true;
        double beginTime = 0;  // on the media clock
        // The animated value at `time` on the media clock.
        double valueAt(double time) const;
    };

    static constexpr double sweepDuration = 1.6;

    SweepView();
    ~SweepView() override;

    const GradientLayer& gradient() const { return gradient_; }
    const ui::Color& color() const { return color_; }
    double band() const { return band_; }
    double animatedWidth() const { return animatedWidth_; }
    const std::map<std::string, LayerAnimation>& animations() const { return animations_; }
    // How many times the colours were applied to the gradient.
    int colorApplications() const { return colorApplications_; }

    // Stores both and applies the colours again, unless both equal what is stored.
    void set(const ui::Color& color, double band);

    ui::NativeView* hitTest(ui::Point point) override;
    std::string html(const ui::ColorTraits& traits) const override;
    std::optional<std::string> cssPaint(const ui::ColorTraits& traits) const override;

protected:
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;
    void layout() override;

private:
    void applyColors();
    void animate();

    GradientLayer gradient_;
    ui::Color color_ = ui::Color::clear();
    double band_ = 0.08;
    double animatedWidth_ = -1;
    std::map<std::string, LayerAnimation> animations_;
    int colorApplications_ = 0;
};

}  // namespace vexo

#pragma once

// The control tokens of the theme (`Appearance::controls`): buttons, list rows, popovers, menus,
// modals, shimmer, selection and badges, with the layered shadows and row selection looks they
// use. An absent token leaves the consuming view's own look. Plain values.

#include "Kit/Export.h"

#include "UI/Color.h"
#include "UI/Font.h"
#include "UI/Shape.h"

#include <optional>
#include <vector>

namespace vexo {

// One shadow layer; `ShadowLayer::ring(color, width)` is a solid outline of that width.
using ShadowLayer = ui::ShadowLayer;

// A stack of shadow layers per colour scheme, the first layer on top.
struct VEXO_EXPORT LayeredShadow {
    std::vector<ShadowLayer> light;
    std::vector<ShadowLayer> dark;

    LayeredShadow() = default;
    LayeredShadow(std::vector<ShadowLayer> light, std::vector<ShadowLayer> dark)
        : light(std::move(light)), dark(std::move(dark)) {}
    // The same layers in both schemes.
    explicit LayeredShadow(std::vector<ShadowLayer> both) : light(both), dark(std::move(both)) {}

    static LayeredShadow none() { return LayeredShadow(); }
    bool isEmpty() const { return light.empty() && dark.empty(); }
    const std::vector<ShadowLayer>& layers(bool dark) const { return dark ? this->dark : light; }
    friend bool operator==(const LayeredShadow&, const LayeredShadow&) = default;
};

// How a selected or hovered list row looks.
struct VEXO_EXPORT RowSelectionStyle {
    std::optional<ui::Color> fill;
    std::optional<ui::Color> hoverFill;
    ui::Color border = ui::Color::clear();
    ui::Color innerRing = ui::Color::clear();
    LayeredShadow shadow;
    std::optional<ui::Color> selectedText;

    static RowSelectionStyle system() { return RowSelectionStyle(); }
    friend bool operator==(const RowSelectionStyle&, const RowSelectionStyle&) = default;
};

struct VEXO_EXPORT ControlAppearance {
    std::optional<double> buttonRadius;  // absent: capsule buttons
    ui::FontSpec buttonFont{13, ui::FontWeight::medium};
    std::optional<ui::Color> primaryHoverFill;
    LayeredShadow primaryShadow;
    std::optional<ui::Color> secondaryFill;
    std::optional<ui::Color> secondaryHoverFill;
    LayeredShadow secondaryShadow;
    bool pressNudges = false;
    std::optional<double> disabledOpacity;
    bool showsShortcutHints = false;
    RowSelectionStyle row;
    bool filterTabUsesRowSelection = false;
    LayeredShadow cardShadow;
    LayeredShadow popoverShadow;
    std::optional<ui::Color> popoverFill;
    std::optional<ui::Color> popoverBorder;
    std::optional<ui::Color> menuHighlight;
    LayeredShadow modalShadow;
    ui::Color modalBackdrop = ui::Color::black().withAlpha(0.18);
    double modalBackdropBlur = 0;
    double modalRadius = 24;
    std::optional<ui::Color> modalFill;
    double modalScaleFrom = 1.0;
    bool shimmer = false;
    std::optional<ui::Color> textSelection;
    std::optional<double> notificationDot;  // absent: the plain 7-point dot
    ui::FontSpec countFont{9, ui::FontWeight::bold};

    static ControlAppearance system() { return ControlAppearance(); }
    friend bool operator==(const ControlAppearance&, const ControlAppearance&) = default;
};

}  // namespace vexo

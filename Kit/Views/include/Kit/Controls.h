#pragma once

// The small shared views drawn from the control tokens: layered shadows, list row backgrounds,
// the shimmer family, the notification dot, the keyboard-shortcut hint with the modifier that
// feeds it, and the text-view selection colour. Each reads the theme from `vexoAppearance`.
// Main thread.

#include "Kit/Appearance.h"
#include "Kit/ControlAppearance.h"
#include "Kit/Export.h"

#include "UI/Color.h"
#include "UI/Environment.h"
#include "UI/Keyboard.h"
#include "UI/Shape.h"
#include "UI/View.h"

#include <optional>
#include <string>

namespace vexo::ui {
class EditableTextView;
}

namespace vexo {

// The layers of the current colour scheme drawn round `shape`, outside it only, clipped 64 points
// beyond the view; no hits, hidden from accessibility. Draws nothing when that list is empty.
struct VEXO_EXPORT LayeredShadowView {
    LayeredShadow shadow;
    ui::Shape shape;

    LayeredShadowView(LayeredShadow shadow, ui::Shape shape) : shadow(std::move(shadow)), shape(shape) {}
    ui::View body() const;
};

// `view` with the layered shadow of `shape` behind it, centred.
VEXO_EXPORT ui::View vexoShadow(ui::View view, const LayeredShadow& shadow, const ui::Shape& shape);

// A list row's background: the selected fill (over a hovered one), the selection border and inner
// ring, and the selection shadow, from the theme's row tokens with plain colours as fallbacks.
struct VEXO_EXPORT VEXORowBackground {
    bool selected;
    bool hovering;
    double radius;
    std::optional<ui::Color> plainSelected;
    std::optional<ui::Color> plainHover;

    VEXORowBackground(bool selected, bool hovering, double radius, std::optional<ui::Color> plainSelected,
                      std::optional<ui::Color> plainHover)
        : selected(selected), hovering(hovering), radius(radius), plainSelected(std::move(plainSelected)),
          plainHover(std::move(plainHover)) {}
    ui::View body() const;
};

// `content` in `base`, with a band of `highlight` swept across its own pixels while `active`,
// the theme's shimmer is on and reduced motion is off.
struct VEXO_EXPORT ShimmerModifier {
    ui::View content;
    bool active;
    ui::Color base;
    ui::Color highlight;

    ShimmerModifier(ui::View content, bool active, ui::Color base, ui::Color highlight)
        : content(std::move(content)), active(active), base(std::move(base)), highlight(std::move(highlight)) {}
    ui::View body() const;
};

// The sweeping band: hosts a SweepView and keeps its colour and band up to date.
struct VEXO_EXPORT ShimmerSweep {
    ui::Color color;
    double band;

    ShimmerSweep(ui::Color color, double band) : color(std::move(color)), band(band) {}
    ui::View body() const;
};

// Shimmer with the highlight given or, when absent, the theme's text colour.
VEXO_EXPORT ui::View vexoShimmer(ui::View view, bool active, ui::Color base, std::optional<ui::Color> highlight);

// Text that shimmers: in `base` (the theme's secondary text colour when absent) with a band of
// the text colour.
struct VEXO_EXPORT ShimmerText {
    std::string text;
    bool active;
    std::optional<ui::Color> base;

    ShimmerText(std::string text, bool active, std::optional<ui::Color> base = std::nullopt)
        : text(std::move(text)), active(active), base(std::move(base)) {}
    ui::View body() const;
};

// A notification dot at the top-trailing corner of `content`, in `color` (the accent colour when
// absent): with the theme's `notificationDot` a dot of that diameter in a ring cut out of the
// content that grows and fades with `show`; otherwise a plain 7-point dot while `show`.
struct VEXO_EXPORT VEXODotBadge {
    ui::View content;
    bool show;
    std::optional<ui::Color> color;

    VEXODotBadge(ui::View content, bool show, std::optional<ui::Color> color = std::nullopt)
        : content(std::move(content)), show(show), color(std::move(color)) {}
    ui::View body() const;
};

// Gives the text view's selection the theme's `textSelection` background (dropping the selection's
// own text colour, other attributes kept); leaves it as it is when the theme sets none.
VEXO_EXPORT void applyVEXOSelection(ui::EditableTextView& textView, const Appearance& appearance);

// The shortcut as menus write it (`ui::shortcutText`: "Ctrl+Shift+K").
VEXO_EXPORT std::string vexoGlyphs(const ui::KeyboardShortcut& shortcut);

// The glyphs of the keyboard shortcut of the view around, for ShortcutHint; absent by default.
extern VEXO_EXPORT const ui::EnvironmentKey<std::optional<std::string>> vexoShortcutHint;

// Attaches the shortcut as `keyboardShortcut` does and publishes its glyphs to the content.
VEXO_EXPORT ui::View vexoKeyboardShortcut(ui::View view, ui::KeyboardShortcut shortcut);
VEXO_EXPORT ui::View vexoKeyboardShortcut(ui::View view, ui::KeyEquivalent key, ui::EventModifiers modifiers);

// The chord of the shortcut around, when the theme shows hints; otherwise nothing.
struct VEXO_EXPORT ShortcutHint {
    ui::View body() const;
};

}  // namespace vexo

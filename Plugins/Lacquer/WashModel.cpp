// The wash model: style, tint and revision, and the appearance adjustment.

#include "WashModel.h"

#include "WashImages.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectOnScreen.h"
#include "Kit/PluginStorage.h"

#include "UI/SystemSettings.h"

namespace lacquer {

namespace {

// Whether the colour lets what lies behind it through, as drawn in the dark appearance.
bool isTranslucent(const vexo::ui::Color& color) {
    // The answer never depends on the appearance in use, only on the colour and the increased
    // contrast setting, so adjust takes the same branch in light and dark windows.
    const vexo::ui::NativeAppearance dark(vexo::ui::NativeAppearance::Name::darkAqua);
    return color.resolve(dark, vexo::ui::AccessibilityDisplay::shared().increaseContrast()).alpha < 1;
}

}  // namespace

// The header declares scope_ before style_, so it is set first; the style must be read through
// scope_ because the parameter has been moved from.
WashModel::WashModel(std::shared_ptr<vexo::PluginScope> scope)
    : scope_(std::move(scope)),
      style_(scope_->storage()->value<WashStyle>("style").value_or(WashStyle())),
      images_(std::make_shared<WashImages>()) {}

WashModel::~WashModel() = default;

vexo::rt::Off WashModel::onChange(const std::function<void()>& changed) {
    vexo::rt::Off style = style_.onChange(changed);
    vexo::rt::Off revision = revision_.onChange(changed);
    // The returned Off ends both subscriptions. A tint change needs none of its own, since
    // projectsChanged raises the revision after it.
    return [style = std::move(style), revision = std::move(revision)] {
        style();
        revision();
    };
}

void WashModel::setStyle(const WashStyle& style) {
    if (style == style_.peek()) return;
    style_.set(style);
    // A missing key reads back as the default style in the constructor.
    if (style == WashStyle()) scope_->storage()->set(std::nullopt, "style");
    else scope_->storage()->set(style, "style");
    // Raised after the style is in place, so whoever the revision wakes reads the new style; the
    // refresh follows because adjust reads style_.
    revision_.set(revision_.peek() + 1);
    scope_->refreshAppearance();
}

vexo::ui::Color WashModel::washColor(const vexo::Appearance& appearance) const {
    if (const auto& tint = tint_.get()) return vexo::color(*tint, appearance);
    return appearance.colors.text;
}

void WashModel::adjust(vexo::Appearance& appearance) const {
    vexo::AppearanceColors& colors = appearance.colors;
    if (!isTranslucent(colors.stageBackground)) return;
    const WashStyle& style = style_.get();
    const vexo::ui::Color wash = washColor(appearance);
    const vexo::ui::Color card = colors.card;
    // The closure holds copies of the card and wash colours, so it doesn't depend on `appearance`
    // when it runs. Increased contrast makes the stage opaque.
    colors.stageBackground = vexo::vexoColor([card, wash, tint = style.cardTint, opacity = style.cardOpacity](
                                                 const vexo::ColorTraits& traits) {
        return card.blended(tint, wash).withAlpha(traits.increasedContrast ? 1 : opacity);
    });
    // A border tint of 0 keeps the border as it came, while both header fills below are replaced
    // whatever their tint.
    if (style.borderTint > 0) colors.stageBorder = vexo::vexoOpacity(wash, style.borderTint);
    colors.paneHeaderBackground = vexo::vexoOpacity(wash, style.headerTint);
    colors.tabStripBackground = vexo::vexoOpacity(wash, style.headerTint);
    if (colors.sidebarBackground) colors.sidebarBackground = vexo::ui::Color::clear();
}

void WashModel::projectsChanged() {
    std::shared_ptr<vexo::ProjectsAccess> projects = scope_->projects();
    std::optional<vexo::ProjectTint> tint;
    // The project on screen, as the runs panel and the sidebar's room follow it.
    if (std::optional<std::string> shown = vexo::projectOnScreen(*scope_)) tint = projects->tint(*shown);
    // At revision 0 no change has been accepted yet, so even an unchanged, empty tint goes on to
    // be logged and refreshed.
    if (tint == tint_.peek() && revision_.peek() != 0) return;
    tint_.set(tint);
    scope_->log("tint", tint ? std::string(vexo::toString(*tint)) : "none");
    revision_.set(revision_.peek() + 1);
    scope_->refreshAppearance();
}

}  // namespace lacquer

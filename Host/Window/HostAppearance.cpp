// The theme built from the selected style and the adjustments, and published.

#include "Host/HostAppearance.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"

#include <algorithm>

namespace vexo::host {

// Builds a theme from the selected style and the contributed adjustments, then publishes it
// through the shared AppearanceCenter. Registry and settings changes reach refresh, which posts
// one rebuild to the main loop however many changes come before it runs; apply then reads the
// setting and the contributions afresh. Making the object takes two steps because start needs
// weak_from_this, which yields nothing until a shared_ptr owns the object.
std::shared_ptr<HostAppearance> HostAppearance::make(rt::MainLoop& loop, Services services) {
    auto appearance = std::make_shared<HostAppearance>(Key{}, loop, std::move(services));
    appearance->start();
    return appearance;
}

HostAppearance::HostAppearance(Key, rt::MainLoop& loop, Services services) : loop_(loop), services_(std::move(services)) {}

HostAppearance::~HostAppearance() {
    if (registryObservation_) registryObservation_();
    if (settingsObservation_) settingsObservation_();
}

void HostAppearance::start() {
    std::weak_ptr<HostAppearance> weak = weak_from_this();
    registryObservation_ = services_.registry->observe([weak](const ContributionRegistry::Entry& entry,
                                                             ContributionRegistry::Change) {
        ContributionKind kind = entry.contribution.kind();
        if (kind != ContributionKind::styles && kind != ContributionKind::appearanceAdjustments) return;
        if (auto self = weak.lock()) self->refresh();
    });
    settingsObservation_ = services_.observeSettings([weak](const std::string& key) {
        if (key != styleSetting) return;
        if (auto self = weak.lock()) self->refresh();
    });
    apply();
}

void HostAppearance::refresh() {
    if (scheduled_) return;
    // Stays set until apply clears it, so three changes before the posted call runs cost one
    // rebuild.
    scheduled_ = true;
    loop_.post([weak = weak_from_this()] {
        // The flag is tested again because start calls apply directly: a rebuild requested before
        // that call is already covered by it.
        if (auto self = weak.lock(); self && self->scheduled_) self->apply();
    });
}

void HostAppearance::apply() {
    // Cleared first, so a change that arrives while a style or an adjustment runs can post another
    // rebuild.
    scheduled_ = false;
    std::optional<std::string> selected;
    if (std::optional<SettingValue> value = services_.setting(std::string(styleSetting)))
        if (std::optional<std::string> text = value->asString(); text && !text->empty()) selected = *text;

    Appearance theme = Appearance::system();
    std::optional<std::string> style;
    if (selected) {
        if (ContributionRegistry::EntryRef entry = services_.registry->find(ContributionKind::styles, *selected)) {
            try {
                theme = entry->contribution.as<Contribution::Style>()->appearance();
                // Reached only once appearance() has returned: a style that throws, like an id
                // that is not registered, leaves the system theme and no style name.
                style = selected;
            } catch (const std::exception& error) {
                services_.log("appearance.style.failed", *selected + ": " + error.what());
                theme = Appearance::system();
            }
        }
    }
    std::vector<ContributionRegistry::EntryRef> adjustments =
        services_.registry->ofKind(ContributionKind::appearanceAdjustments);
    // Each adjustment works on the result of those before it, so order matters: orders 10, 0, 10
    // run as 0, then both 10s as the registry listed them.
    std::ranges::stable_sort(adjustments, [](const auto& a, const auto& b) {
        return a->contribution.template as<Contribution::AppearanceAdjustment>()->order <
               b->contribution.template as<Contribution::AppearanceAdjustment>()->order;
    });
    for (const ContributionRegistry::EntryRef& entry : adjustments) {
        const auto* adjustment = entry->contribution.as<Contribution::AppearanceAdjustment>();
        // Adjusted on a copy, so a failing adjustment leaves nothing half done.
        Appearance adjusted = theme;
        try {
            adjustment->adjust(adjusted);
            theme = std::move(adjusted);
        } catch (const std::exception& error) {
            services_.log("appearance.adjustment.failed", adjustment->id + ": " + error.what());
        }
    }
    AppearanceCenter::shared().apply(std::move(theme), std::move(style));
}

}  // namespace vexo::host

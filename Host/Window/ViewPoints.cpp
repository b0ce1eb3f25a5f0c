// The views at the window's view points: the host's, a style's, a plug-in's, wrapped.

#include "Window/ViewPoints.h"

#include "Kit/AppearanceCenter.h"

#include <algorithm>

namespace vexo::host {

namespace {

// Decides what is drawn at a view point by building it up in layers. Starting from the host's
// view, the selected style's chrome takes its place, then the first replacement that can be made,
// and finally the wrappers go around the result one by one. A check up front returns the host's
// view untouched when nobody contributes. The pointer to a style's chrome leads into the
// registry's entry, so it is meant for use at once and not for keeping.
const Contribution::PointView* styleChrome(const WindowServices& services, const ViewPoint& point) {
    const std::optional<std::string>& style = AppearanceCenter::shared().styleID();
    if (!style) return nullptr;
    ContributionRegistry::EntryRef entry = services.registry->find(ContributionKind::styles, *style);
    if (!entry) return nullptr;
    const auto& chrome = entry->contribution.as<Contribution::Style>()->chrome;
    auto found = chrome.find(point);
    return found == chrome.end() ? nullptr : &found->second;
}

}  // namespace

bool pointIsContributed(const WindowServices& services, const ViewPoint& point) {
    // The value is not needed: reading the counter ties the view being drawn to it, so a later
    // registration or removal draws that view again.
    services.state->contributions.get();
    if (styleChrome(services, point)) return true;
    for (const auto& entry : services.registry->ofKind(ContributionKind::viewReplacements))
        if (entry->contribution.as<Contribution::ViewReplacement>()->point == point) return true;
    for (const auto& entry : services.registry->ofKind(ContributionKind::viewWraps))
        if (entry->contribution.as<Contribution::ViewWrap>()->point == point) return true;
    return false;
}

ui::View viewAtPoint(const WindowServices& services, const ViewPoint& point, const ViewPointContext& context,
                     std::function<ui::View()> host, PluginView::Sizing sizing) {
    // On this path the host's view gets neither the sizing nor an id.
    if (!pointIsContributed(services, point)) return host();
    auto failed = [&](const std::string& id, const std::exception& error) {
        if (services.log) services.log("viewpoint.failed", id + " at " + point.rawValue + ": " + error.what());
    };
    PluginView view(host);
    // Grows along with `view`: a replacement "a" wrapped by "b" and then "c" ends as "a+b+c".
    std::string made = "host";
    if (const Contribution::PointView* own = styleChrome(services, point)) {
        try {
            // Both assignments follow a successful call, so a throw leaves the host's view and its
            // name in place.
            view = (*own)(context);
            made = *AppearanceCenter::shared().styleID();
        } catch (const std::exception& error) {
            failed(*AppearanceCenter::shared().styleID(), error);
        }
    }
    std::vector<ContributionRegistry::EntryRef> replacements;
    for (const auto& entry : services.registry->ofKind(ContributionKind::viewReplacements))
        if (entry->contribution.as<Contribution::ViewReplacement>()->point == point) replacements.push_back(entry);
    // Stable, so equal priorities keep the registry's order: 5, 10, 10 is tried as the first 10,
    // the second 10, then 5.
    std::ranges::stable_sort(replacements, [](const auto& a, const auto& b) {
        return a->contribution.template as<Contribution::ViewReplacement>()->priority >
               b->contribution.template as<Contribution::ViewReplacement>()->priority;
    });
    for (const auto& entry : replacements) {
        try {
            view = entry->contribution.as<Contribution::ViewReplacement>()->view(context);
            made = entry->contribution.id();
            // Only one replacement is used. The loop goes on to the next just when making one has
            // thrown; if all throw, the style's or the host's view remains.
            break;
        } catch (const std::exception& error) {
            failed(entry->contribution.id(), error);
        }
    }
    std::vector<ContributionRegistry::EntryRef> wraps;
    for (const auto& entry : services.registry->ofKind(ContributionKind::viewWraps))
        if (entry->contribution.as<Contribution::ViewWrap>()->point == point) wraps.push_back(entry);
    // Ascending order puts the lowest number innermost: the wrapper of order 2 receives what the
    // one of order 1 returned.
    std::ranges::stable_sort(wraps, [](const auto& a, const auto& b) {
        return a->contribution.template as<Contribution::ViewWrap>()->order <
               b->contribution.template as<Contribution::ViewWrap>()->order;
    });
    for (const auto& entry : wraps) {
        try {
            // A wrapper that throws is skipped and adds nothing to the name; the next one wraps
            // what was there before it.
            view = entry->contribution.as<Contribution::ViewWrap>()->wrap(view, context);
            made += "+" + entry->contribution.id();
        } catch (const std::exception& error) {
            failed(entry->contribution.id(), error);
        }
    }
    // Known by what made it, so the view is made again when that changes.
    return view.declarativeView(sizing).id(made);
}

}  // namespace vexo::host

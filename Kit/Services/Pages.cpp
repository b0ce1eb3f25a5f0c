// Page placements and the stage-only pages of a host without pages.

#include "Kit/Pages.h"

#include "EnumText.h"

namespace vexo {

namespace {

// Gives the page placements their text and JSON forms and supplies StageOnlyPages, for a host that
// shows nothing but the stage. That class keeps no route, history or titles: its current page is
// the stage, and requests to show, push or go back change nothing. Callers can therefore use it
// without first asking whether the host has pages.
constexpr std::pair<PagePlacement, std::string_view> placementTexts[] = {
    {PagePlacement::rail, "rail"}, {PagePlacement::railBottom, "railBottom"}, {PagePlacement::hidden, "hidden"}};

}  // namespace

std::string_view toString(PagePlacement placement) {
    return detail::rawText<PagePlacement>(placementTexts, placement);
}

template <>
std::optional<PagePlacement> fromString<PagePlacement>(std::string_view text) {
    return detail::fromRawText<PagePlacement>(placementTexts, text);
}

base::Json toJSON(PagePlacement placement) { return rawTextToJSON(placement); }

void fromJSON(const base::Json& json, PagePlacement& out) { rawTextFromJSON(json, out); }

PagesAccess::~PagesAccess() = default;

std::shared_ptr<StageOnlyPages> StageOnlyPages::shared() {
    static const std::shared_ptr<StageOnlyPages> instance = std::make_shared<StageOnlyPages>();
    return instance;
}

StageOnlyPages::~StageOnlyPages() = default;

std::string StageOnlyPages::current() { return std::string(PagesID::stage); }

void StageOnlyPages::show(const std::string&) {}

// The handler is dropped without being called, since the current page does not change. The
// returned function can be called like a real one and does nothing.
Off StageOnlyPages::observe(std::function<void(const std::string&)>) {
    return [] {};
}

void StageOnlyPages::show(const std::string&, const std::optional<std::string>&) {}

void StageOnlyPages::push(const std::optional<std::string>&) {}

std::optional<std::string> StageOnlyPages::route() { return std::nullopt; }

// False here and in canGoForward() agrees with back() and forward() doing nothing.
bool StageOnlyPages::canGoBack() { return false; }

bool StageOnlyPages::canGoForward() { return false; }

void StageOnlyPages::back() {}

void StageOnlyPages::forward() {}

void StageOnlyPages::setTitle(const std::optional<std::string>&, const std::string&) {}

std::optional<std::string> StageOnlyPages::title(const std::string&) { return std::nullopt; }

}  // namespace vexo

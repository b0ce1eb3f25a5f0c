// Contributions: the kinds' raw texts and the payload id.

#include "Kit/Contributions.h"

#include "EnumText.h"

namespace vexo {

namespace {

using K = ContributionKind;

// One table serves both toString and fromString, so the two directions cannot drift apart.
// Changing a text here also changes which text is read back as that kind.
constexpr std::pair<K, std::string_view> kindTexts[] = {
    {K::commands, "commands"},
    {K::toolbarItems, "toolbarItems"},
    {K::statusItems, "statusItems"},
    {K::sidebarPanels, "sidebarPanels"},
    {K::tabTypes, "tabTypes"},
    {K::tabDecorations, "tabDecorations"},
    {K::viewWraps, "viewWraps"},
    {K::viewReplacements, "viewReplacements"},
    {K::styles, "styles"},
    {K::openers, "openers"},
    {K::agentProviders, "agentProviders"},
    {K::settingsPanes, "settingsPanes"},
    {K::urlRoutes, "urlRoutes"},
    {K::documentTypes, "documentTypes"},
    {K::mcpTools, "mcpTools"},
    {K::launchContributors, "launchContributors"},
    {K::pages, "pages"},
    {K::tabHoverCards, "tabHoverCards"},
    {K::appearanceAdjustments, "appearanceAdjustments"},
    {K::searchProviders, "searchProviders"},
    {K::timelineProviders, "timelineProviders"},
};

// Adding a payload alternative without a row, or a row without an alternative, stops the build.
// Only the counts are compared, so a repeated kind or a wrong text goes unnoticed.
static_assert(std::size(kindTexts) == std::variant_size_v<Contribution::Payload>);

}  // namespace

std::string_view toString(ContributionKind kind) { return detail::rawText<ContributionKind>(kindTexts, kind); }

template <>
std::optional<ContributionKind> fromString<ContributionKind>(std::string_view text) {
    return detail::fromRawText<ContributionKind>(kindTexts, text);
}

base::Json toJSON(ContributionKind kind) { return rawTextToJSON(kind); }

void fromJSON(const base::Json& json, ContributionKind& out) { rawTextFromJSON(json, out); }

const std::string& Contribution::id() const {
    // Every payload alternative must have an id member for this to compile. The explicit return
    // type keeps the lambda from returning a copy, and the reference stays valid only while this
    // contribution holds the same payload.
    return std::visit([](const auto& payload) -> const std::string& { return payload.id; }, payload);
}

}  // namespace vexo

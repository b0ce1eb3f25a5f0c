// Tab identity and the raw texts of sidebar sides and status alignments.

#include "Kit/TabInfo.h"

#include "EnumText.h"
#include "Hashing.h"

namespace vexo {

namespace {

// Gives sidebar sides and status alignments their raw texts, and hashes tabs. One table per
// enumeration serves both directions, toString and fromString, and the JSON functions go through
// those two. Changing a text here therefore changes the JSON form as well, and JSON written with
// the old text no longer decodes.
constexpr std::pair<SidebarSide, std::string_view> sideTexts[] = {
    {SidebarSide::left, "left"}, {SidebarSide::right, "right"}};
constexpr std::pair<StatusAlignment, std::string_view> alignmentTexts[] = {
    {StatusAlignment::leading, "leading"}, {StatusAlignment::trailing, "trailing"}};

}  // namespace

std::string_view toString(SidebarSide side) { return detail::rawText<SidebarSide>(sideTexts, side); }

template <>
std::optional<SidebarSide> fromString<SidebarSide>(std::string_view text) {
    return detail::fromRawText<SidebarSide>(sideTexts, text);
}

base::Json toJSON(SidebarSide side) { return rawTextToJSON(side); }

// Throws typeMismatch for a value that is not a string and dataCorrupted for an unknown text; out
// keeps its value in both cases.
void fromJSON(const base::Json& json, SidebarSide& out) { rawTextFromJSON(json, out); }

std::string_view toString(StatusAlignment alignment) {
    return detail::rawText<StatusAlignment>(alignmentTexts, alignment);
}

template <>
std::optional<StatusAlignment> fromString<StatusAlignment>(std::string_view text) {
    return detail::fromRawText<StatusAlignment>(alignmentTexts, text);
}

base::Json toJSON(StatusAlignment alignment) { return rawTextToJSON(alignment); }

void fromJSON(const base::Json& json, StatusAlignment& out) { rawTextFromJSON(json, out); }

}  // namespace vexo

// Equal tabs must hash alike, so a field belongs here only if equality compares it too.
std::size_t std::hash<vexo::TabInfo>::operator()(const vexo::TabInfo& tab) const noexcept {
    return vexo::detail::Hasher().combine(tab.id).combine(tab.type).combine(tab.title).finish();
}

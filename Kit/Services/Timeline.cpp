// The raw texts of timeline entry kinds and states.

#include "Kit/Timeline.h"

#include "EnumText.h"

namespace vexo {

namespace {

using TimelineKind = TimelineEntry::Kind;
using TimelineState = TimelineEntry::State;

// Each table pairs every listed enumerator with its text and serves both directions: toString
// searches it by value, fromString by text, so one edit here changes both. Kind::code and "code"
// share a row, for example.
constexpr std::pair<TimelineKind, std::string_view> timelineKindTexts[] = {
    {TimelineKind::thread, "thread"},
    {TimelineKind::code, "code"},
    {TimelineKind::automation, "automation"},
    {TimelineKind::artifact, "artifact"}};
// A state added to the enum needs a row here too, since both state conversions know only this
// table.
constexpr std::pair<TimelineState, std::string_view> timelineStateTexts[] = {
    {TimelineState::done, "done"},
    {TimelineState::failed, "failed"},
    {TimelineState::running, "running"},
    {TimelineState::needsYou, "needsYou"}};

}  // namespace

std::string_view toString(TimelineKind kind) { return detail::rawText<TimelineKind>(timelineKindTexts, kind); }

// Overloads can't differ by return type alone, so callers name the enum, as in
// fromString<TimelineKind>(text).
template <>
std::optional<TimelineKind> fromString<TimelineKind>(std::string_view text) {
    return detail::fromRawText<TimelineKind>(timelineKindTexts, text);
}

std::string_view toString(TimelineState state) { return detail::rawText<TimelineState>(timelineStateTexts, state); }

template <>
std::optional<TimelineState> fromString<TimelineState>(std::string_view text) {
    return detail::fromRawText<TimelineState>(timelineStateTexts, text);
}

}  // namespace vexo

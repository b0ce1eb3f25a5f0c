// The raw texts of timeline entry kinds and states.

#include "Kit/Timeline.h"

#include "EnumText.h"

namespace vexo {

namespace {

using Kind = TimelineEntry::Kind;
using State = TimelineEntry::State;

// Both toString and fromString for Kind read this table, so the two directions cannot drift apart.
// A new Kind needs one pair here.
constexpr std::pair<Kind, std::string_view> kindTexts[] = {
    {Kind::thread, "thread"}, {Kind::code, "code"}, {Kind::automation, "automation"}, {Kind::artifact, "artifact"}};
// The texts repeat the enumerator spelling, camel case included, as in "needsYou".
constexpr std::pair<State, std::string_view> stateTexts[] = {
    {State::done, "done"}, {State::failed, "failed"}, {State::running, "running"}, {State::needsYou, "needsYou"}};

}  // namespace

std::string_view toString(Kind kind) { return detail::rawText<Kind>(kindTexts, kind); }

// The result type cannot be deduced from the text, so callers name it, as in
// fromString<Kind>("code").
template <>
std::optional<Kind> fromString<Kind>(std::string_view text) {
    return detail::fromRawText<Kind>(kindTexts, text);
}

std::string_view toString(State state) { return detail::rawText<State>(stateTexts, state); }

template <>
std::optional<State> fromString<State>(std::string_view text) {
    return detail::fromRawText<State>(stateTexts, text);
}

}  // namespace vexo

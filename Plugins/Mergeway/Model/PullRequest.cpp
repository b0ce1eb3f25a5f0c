// The text forms of a pull request's check and review states.

#include "PullRequest.h"

#include <array>
#include <utility>

namespace vexo::mergeway {

namespace {

// Linear search from value to text, where the first match wins. A value missing from the table
// gives an empty view, so a new enumerator needs a row in its table. The views point at string
// literals and stay valid for the whole run.
template <class E, std::size_t N>
std::string_view textOf(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [candidate, text] : table)
        if (candidate == value) return text;
    return {};
}

// The reverse search, from text to value. The comparison is exact, case included, and unknown text
// gives nothing instead of a default state.
template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view text) {
    for (const auto& [candidate, candidateText] : table)
        if (candidateText == text) return candidate;
    return std::nullopt;
}

using Checks = PullRequest::Checks;
using Review = PullRequest::Review;

// Read in both directions, by toString and checksFromString, so each text has to stay unique for a
// value to survive the round trip.
constexpr std::array<std::pair<Checks, std::string_view>, 3> checksTexts{{
    {Checks::passing, "passing"}, {Checks::failing, "failing"}, {Checks::pending, "pending"}}};
constexpr std::array<std::pair<Review, std::string_view>, 3> reviewTexts{{
    {Review::approved, "approved"}, {Review::changesRequested, "changesRequested"}, {Review::required, "required"}}};
// Read only from text to value, which is why two texts may share a state: "FAILURE" and "ERROR"
// both become failing. Searched the other way, it would give only the first of them.
constexpr std::array<std::pair<Checks, std::string_view>, 5> rollupStates{{{Checks::passing, "SUCCESS"},
                                                                           {Checks::failing, "FAILURE"},
                                                                           {Checks::failing, "ERROR"},
                                                                           {Checks::pending, "PENDING"},
                                                                           {Checks::pending, "EXPECTED"}}};
constexpr std::array<std::pair<Review, std::string_view>, 3> reviewDecisions{{
    {Review::approved, "APPROVED"}, {Review::changesRequested, "CHANGES_REQUESTED"}, {Review::required, "REVIEW_REQUIRED"}}};

}  // namespace

std::string_view toString(Checks checks) { return textOf(checksTexts, checks); }
std::string_view toString(Review review) { return textOf(reviewTexts, review); }
// Takes the lower-case texts that toString gives; GitHub's own "SUCCESS" is not among them and
// goes through checksFromRollup.
std::optional<Checks> checksFromString(std::string_view text) { return valueOf(checksTexts, text); }
std::optional<Review> reviewFromString(std::string_view text) { return valueOf(reviewTexts, text); }
std::optional<Checks> checksFromRollup(std::string_view state) { return valueOf(rollupStates, state); }
std::optional<Review> reviewFromDecision(std::string_view decision) {
    return valueOf(reviewDecisions, decision);
}

}  // namespace vexo::mergeway

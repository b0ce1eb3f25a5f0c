#pragma once

// One open pull request as the section shows it, read from gh's GraphQL reply, with its check
// and review states. A plain value, any thread.

#include "Kit/URL.h"

#include "Base/Dates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::mergeway {

// Where a date is missing or unreadable: the earliest date the records hold.
inline constexpr base::Date distantPast{};

struct PullRequest {
    enum class Checks { passing, failing, pending };
    enum class Review { approved, changesRequested, required };

    std::int64_t number = 0;
    std::string title;
    // The pull request's page; nothing when the reply's address is not http or https, so no link
    // is offered for it.
    std::optional<URL> url;
    std::string author = "ghost";
    std::optional<URL> avatar;  // http or https only
    bool draft = false;
    base::Date updated = distantPast;
    std::string branch;
    bool fromFork = false;
    std::optional<Checks> checks;
    std::optional<Review> review;

    std::int64_t id() const { return number; }

    friend bool operator==(const PullRequest&, const PullRequest&) = default;
};

std::string_view toString(PullRequest::Checks checks);
std::string_view toString(PullRequest::Review review);
std::optional<PullRequest::Checks> checksFromString(std::string_view text);
std::optional<PullRequest::Review> reviewFromString(std::string_view text);
// GitHub's values: "SUCCESS"; "FAILURE", "ERROR"; "PENDING", "EXPECTED". Exact.
std::optional<PullRequest::Checks> checksFromRollup(std::string_view state);
// "APPROVED", "CHANGES_REQUESTED", "REVIEW_REQUIRED". Exact.
std::optional<PullRequest::Review> reviewFromDecision(std::string_view decision);

}  // namespace vexo::mergeway

#pragma once

// What one Feed or GitHub trigger step reads (`FeedSource`) and the outcome of one read
// (`FeedRead`): a page of new items with the cursor to keep, a refusal of the step as it is set
// up, or a failure. A read runs its processes through the runner it is given and its requests off
// the main thread; it keeps no state between calls. Plain values; reads run on the main loop.

#include "JSON.h"
#include "Feeds/GitHubFeed.h"

#include "Kit/Process.h"
#include "Kit/URL.h"

#include "Runtime/Task.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexo::clockwork {

struct Node;

// The limits and the outside names of the reads; tests shorten and redirect them.
struct FeedLimits {
    double gh = 60;                            // seconds for one "gh api" page
    double token = 30;                         // seconds for "gh auth token"
    double request = 30;                       // seconds for one feed page
    std::size_t answer = 16 * 1024 * 1024;     // the most bytes of a feed page
    std::string githubHost = "api.github.com"; // the host to which "github" sign-in sends gh's token
};

struct FeedRead {
    struct Page {
        std::vector<JSON> items;  // oldest first
        std::optional<std::string> cursor;
        bool more = false;
    };
    struct Refused {
        std::string message;
    };
    struct Failed {
        std::string message;
    };
    std::variant<Page, Refused, Failed> outcome;

    static FeedRead page(std::vector<JSON> items, std::optional<std::string> cursor, bool more = false) {
        return {Page{std::move(items), std::move(cursor), more}};
    }
    static FeedRead refused(std::string message) { return {Refused{std::move(message)}}; }
    static FeedRead failed(std::string message) { return {Failed{std::move(message)}}; }
};

struct FeedSource {
    struct Feed {
        URL url;
        std::string auth;  // "", "github" or "keychain"; anything else signs in as ""
        std::int64_t every = 10;
    };
    struct GitHub {
        GitHubFeed feed;
        std::int64_t every = 10;
    };
    std::variant<Feed, GitHub> value;

    // The source of a Feed or GitHub step, or nothing when its settings make none.
    static std::optional<FeedSource> of(const Node& step);

    // Minutes between reads, at least 1.
    std::int64_t every() const;
    // The text that identifies the settings a cursor belongs to.
    std::string signature() const;
    // The signature as the log shows it: a URL without its user and password, and query values
    // written as "…", so a token in an address never reaches the log.
    std::string logged() const;

    rt::Task<FeedRead> read(std::optional<std::string> after, ProcessRunner run, FeedLimits limits) const;
    // One page of a feed URL after the cursor, signed in as the choice says (Feeds/URLFeed.cpp).
    static rt::Task<FeedRead> feed(URL url, std::string auth, std::optional<std::string> after, ProcessRunner run,
                                   FeedLimits limits);
};

}  // namespace vexo::clockwork

// The source of a Feed or GitHub step, its signature and how the log shows it, and its read.

#include "Feeds/FeedSource.h"

#include "Model/Node.h"

#include "Base/TextShaping.h"

#include <algorithm>

namespace vexo::clockwork {

namespace {

// A URL with a scheme of exactly "https" or "http", "//" and a host.
bool isWebAddress(const std::string& text) {
    std::string_view rest;
    if (text.starts_with("https://")) rest = std::string_view(text).substr(8);
    else if (text.starts_with("http://")) rest = std::string_view(text).substr(7);
    else return false;
    // Turns away spaces and control characters before a URL is made of the text. The cast matters
    // where char is signed: bytes from 0x80 up would otherwise be negative and count as control
    // characters.
    bool wellFormed = std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
    return wellFormed && !URL(text).host().empty() && !rest.starts_with('/');
}

// Drops the fragment and the sign-in part, then masks the query values but keeps their names.
// After the scheme, "u:p@h/f?key=k1&all#x" becomes "h/f?key=…&all".
std::string redacted(const std::string& url) {
    std::string text = url;
    std::size_t fragment = text.find('#');
    if (fragment != std::string::npos) text.erase(fragment);
    std::size_t authority = text.find("://");
    if (authority != std::string::npos) {
        authority += 3;
        std::size_t end = std::min(text.find_first_of("/?", authority), text.size());
        // Searches backwards from the end of the authority: an "@" in the path or query is not
        // taken for a sign-in, and a password that itself contains "@" is removed whole.
        std::size_t at = text.rfind('@', end - 1);
        if (at != std::string::npos && at >= authority && at < end) text.erase(authority, at + 1 - authority);
    }
    std::size_t query = text.find('?');
    if (query == std::string::npos) return text;
    std::string out = text.substr(0, query + 1);
    std::string_view rest = std::string_view(text).substr(query + 1);
    bool first = true;
    // The bound includes the size so that an empty last pair is kept: "a=1&" becomes "a=…&".
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = std::min(rest.find('&', start), rest.size());
        std::string_view pair = rest.substr(start, end - start);
        if (!first) out += '&';
        first = false;
        std::size_t equals = pair.find('=');
        out += equals == std::string_view::npos ? std::string(pair) : std::string(pair.substr(0, equals)) + "=\u2026";
        start = end + 1;
    }
    return out;
}

}  // namespace

// A step of another kind, or one whose settings can't be used, gives nothing, and the poller
// passes it by. The interval is 10 minutes when unset and at least 1, which keeps the poller's
// subtraction of five seconds above zero.
std::optional<FeedSource> FeedSource::of(const Node& step) {
    std::int64_t every = std::max<std::int64_t>(step.number("every", 10), 1);
    if (step.kind == NodeKind::github) {
        std::string repo(base::text::trimmed(step.text("repo")));
        std::vector<std::string_view> parts;
        for (std::size_t start = 0; start <= repo.size();) {
            std::size_t end = std::min(repo.find('/', start), repo.size());
            if (end > start) parts.push_back(std::string_view(repo).substr(start, end - start));
            start = end + 1;
        }
        std::optional<GitHubEvent> event = fromString<GitHubEvent>(step.text("event"));
        // Exactly two non-empty parts are needed: "o/r" passes, "o" and "a/b/c" do not.
        if (parts.size() != 2 || !event) return std::nullopt;
        // A label left over from another event is dropped here, so it neither filters items nor
        // changes the signature.
        std::string label = labeled(*event) ? std::string(base::text::trimmed(step.text("label"))) : std::string();
        return FeedSource{GitHub{GitHubFeed{repo, *event, label}, every}};
    }
    if (step.kind == NodeKind::feed) {
        std::string url(base::text::trimmed(step.text("url")));
        if (!isWebAddress(url)) return std::nullopt;
        return FeedSource{Feed{URL(url), step.text("auth"), every}};
    }
    return std::nullopt;
}

std::int64_t FeedSource::every() const {
    return std::visit([](const auto& source) { return source.every; }, value);
}

// The interval is left out, so changing it keeps the cursor and any refusal. This text is stored
// with each cursor: a change to its format makes the saved cursors unusable, and the steps start
// over.
std::string FeedSource::signature() const {
    if (const GitHub* github = std::get_if<GitHub>(&value))
        return "github " + github->feed.repo + " " + std::string(toString(github->feed.event)) + " " + github->feed.label;
    const Feed& feed = std::get<Feed>(value);
    return feed.url.string() + " " + feed.auth;
}

// A GitHub signature holds only the repository, event and label, so it is logged unchanged.
std::string FeedSource::logged() const {
    if (const Feed* feed = std::get_if<Feed>(&value)) return redacted(feed->url.string()) + " " + feed->auth;
    return signature();
}

rt::Task<FeedRead> FeedSource::read(std::optional<std::string> after, ProcessRunner run, FeedLimits limits) const {
    if (const GitHub* github = std::get_if<GitHub>(&value)) {
        FeedRead read = co_await github->feed.read(std::move(after), std::move(run), std::move(limits));
        co_return read;
    }
    const Feed& source = std::get<Feed>(value);
    FeedRead read = co_await feed(source.url, source.auth, std::move(after), std::move(run), std::move(limits));
    co_return read;
}

}  // namespace vexo::clockwork

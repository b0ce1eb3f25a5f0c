// Summarising a Copilot CLI session's event log.

#include "Summary.h"

#include "Base/Dates.h"
#include "Base/Json.h"
#include "Base/TextShaping.h"
#include "Transcripts/JSONLTail.h"

#include <string_view>

namespace vexo::wingman {
namespace {

// The forward pass reads this much of the log's head.
constexpr std::size_t headBytes = 200'000;

// Turns a session's event log into a Summary by two passes that fill one shared object. The
// forward pass takes the working folder, the first prompt and the headless flag from the log's
// head; the backward pass then takes the latest prompt, turn time, busy flag and reply from the
// end. Prompts and texts keep the first usable value met, so the reading direction decides between
// oldest and newest. The lookup helpers turn a missing or wrongly typed member into null or an
// empty view, so odd events are passed over.
std::string_view eventType(const base::Json& event) {
    const base::Json* type = event.find("type");
    const std::string* text = type ? type->asString() : nullptr;
    return text ? std::string_view(*text) : std::string_view();
}

// The event's "data" when it is an object.
const base::Json* eventData(const base::Json& event) {
    const base::Json* data = event.find("data");
    return data && data->asObject() ? data : nullptr;
}

// Accepts a null object, so callers can chain lookups through "data" or "context" without checking
// each step.
const std::string* textIn(const base::Json* object, std::string_view key) {
    const base::Json* value = object ? object->find(key) : nullptr;
    return value ? value->asString() : nullptr;
}

std::optional<Date> eventTime(const base::Json& event) {
    const std::string* timestamp = textIn(&event, "timestamp");
    if (!timestamp) return std::nullopt;
    return base::parseISO8601(*timestamp);
}

}  // namespace

std::optional<std::string> prompt(const base::Json* data) {
    const std::string* content = textIn(data, "content");
    if (!content) return std::nullopt;
    std::string_view trimmed = base::text::trimmed(*content);
    if (trimmed.empty() || trimmed.front() == '<') return std::nullopt;
    return std::string(trimmed);
}

Summary summarize(const std::filesystem::path& events) {
    Summary summary;

    auto forward = [&summary](const base::Json& event) {
        std::string_view type = eventType(event);
        const base::Json* data = eventData(event);
        if (type == "session.start" || type == "session.resume") {
            if (!summary.cwd) {
                const base::Json* context = data ? data->find("context") : nullptr;
                if (const std::string* cwd = textIn(context, "cwd")) summary.cwd = *cwd;
            }
        } else if (type == "system.message") {
            const std::string* content = textIn(data, "content");
            if (content && content->find("running in non-interactive mode") != std::string::npos)
                summary.headless = true;
        } else if (type == "user.message") {
            if (!summary.firstPrompt) summary.firstPrompt = prompt(data);
        }
        // Returning true ends the pass. An interactive session never sets headless, so its pass
        // runs on through the head.
        return summary.cwd && summary.firstPrompt && summary.headless;
    };
    transcripts::JSONLTail::head(events, forward, headBytes);

    bool settled = false;
    auto backward = [&summary, &settled](const base::Json& event) {
        std::optional<Date> time = eventTime(event);
        std::string_view type = eventType(event);
        const base::Json* data = eventData(event);
        if (type == "user.message") {
            if (!summary.lastPrompt) summary.lastPrompt = prompt(data);
            // An unreadable timestamp leaves turn empty, so the next older message can still
            // supply it.
            if (!summary.turn) summary.turn = time;
        } else if (type == "assistant.turn_start") {
            // Only the newest boundary counts: read backward, turn_end then turn_start leaves busy
            // false, while turn_start met first sets it.
            if (!settled) summary.busy = true;
            settled = true;
        } else if (type == "assistant.turn_end" || type == "abort" || type == "session.shutdown") {
            settled = true;
        } else if (type == "assistant.message") {
            if (!summary.turn) summary.turn = time;
            const std::string* content = textIn(data, "content");
            if (!summary.reply && content && !base::text::isBlank(*content)) summary.reply = *content;
        }
        return settled && summary.lastPrompt && summary.reply;
    };
    transcripts::JSONLTail::scan(events, backward);

    // The first prompt may lie beyond the head that was read; the latest one then stands in for
    // it.
    if (!summary.firstPrompt) summary.firstPrompt = summary.lastPrompt;
    return summary;
}

}  // namespace vexo::wingman

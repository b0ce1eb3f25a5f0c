// The Codex rollout summary: the visitor of a rollout's newest records and prompt extraction.

#include "Tail.h"

#include "Base/Json.h"
#include "Base/TextShaping.h"
#include "Transcripts/JSONLTail.h"

#include <string_view>

namespace vexo::quillbridge {
namespace {

// Summarises the end of a rollout, newest record first. tail() feeds each record to a TailVisitor,
// whose visit() keeps the first prompt, reply and turn event it meets, which are the newest ones,
// and returns true once it has all three. Turn events and prompts come from "event_msg" records,
// replies from "response_item" ones. Members that are absent or not text read as empty, so records
// of other shapes simply match nothing.
std::string_view textMember(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? std::string_view(*text) : std::string_view();
}

// Tells a missing member from an empty one, which textMember() reports alike.
bool hasTextMember(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    return value && value->asString();
}

// The "text" members of the elements of a "content" array, joined with nothing between them.
std::string joinedContentTexts(const base::Json& owner) {
    std::string joined;
    const base::Json* content = owner.find("content");
    const base::JsonArray* parts = content ? content->asArray() : nullptr;
    if (!parts) return joined;
    for (const base::Json& part : *parts) joined += textMember(part, "text");
    return joined;
}

}  // namespace

// Accepts two payload shapes: a "user_message" with its text in "message", and an "item_completed"
// whose item is a "UserMessage" with its text in content parts.
std::optional<std::string> prompt(const base::Json& payload) {
    std::string candidate;
    std::string_view type = textMember(payload, "type");
    if (type == "user_message") {
        if (!hasTextMember(payload, "message")) return std::nullopt;
        candidate = textMember(payload, "message");
    } else if (type == "item_completed") {
        const base::Json* item = payload.find("item");
        if (!item || !item->asObject() || textMember(*item, "type") != "UserMessage") return std::nullopt;
        candidate = joinedContentTexts(*item);
    } else {
        return std::nullopt;
    }
    std::string_view trimmed = base::text::trimmed(candidate);
    // Tested after trimming, so leading blanks do not hide the "<".
    if (trimmed.empty() || trimmed.front() == '<') return std::nullopt;
    return std::string(trimmed);
}

bool TailVisitor::visit(const base::Json& record) {
    // Stands in for a payload that is absent or not an object; static, so the reference below
    // stays valid.
    static const base::Json emptyPayload = base::Json::object();
    const base::Json* member = record.find("payload");
    const base::Json& payload = member && member->asObject() ? *member : emptyPayload;
    const base::Json* recordType = record.find("type");
    std::string_view type = recordType && recordType->asString() ? std::string_view(*recordType->asString()) : "";

    if (type == "event_msg") {
        // Only the newest turn event counts. Reading backwards over "task_complete" and then
        // "task_started", the first settles it with busy still false, and the older start is
        // ignored.
        if (!decided_) {
            std::string_view event = textMember(payload, "type");
            if (event == "task_started") {
                tail_.busy = true;
                decided_ = true;
            } else if (event == "task_complete" || event == "turn_aborted") {
                decided_ = true;
            }
        }
        if (!tail_.lastPrompt) tail_.lastPrompt = prompt(payload);
    } else if (type == "response_item") {
        if (!tail_.reply && textMember(payload, "type") == "message" && textMember(payload, "role") == "assistant") {
            std::string joined = joinedContentTexts(payload);
            // A blank message leaves the reply open, so an older one with text can still fill it.
            if (!base::text::isBlank(joined)) tail_.reply = std::move(joined);
        }
    }
    // While one of the three is still not found, this stays false and asks for older records.
    return decided_ && tail_.lastPrompt && tail_.reply;
}

Tail tail(const std::filesystem::path& path) {
    TailVisitor visitor;
    transcripts::JSONLTail::scan(path, [&](const base::Json& record) { return visitor.visit(record); });
    return visitor.tail();
}

}  // namespace vexo::quillbridge

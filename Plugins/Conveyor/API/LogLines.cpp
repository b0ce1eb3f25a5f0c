// Log pages and the reading of a page line as a log line.

#include "API/LogLines.h"

#include "API/Workflows.h"

#include "Base/JsonFlatObject.h"
#include "Base/JsonParser.h"

#include <functional>

namespace vexo::conveyor {

namespace {

// The member `key` of an object, which must be there and not null.
base::Json& member(base::Json& object, std::string_view key) {
    const base::Json& found = requireMember(object, key);
    if (found.isNull()) throw DecodingError::valueNotFound(key);
    return const_cast<base::Json&>(found);
}

std::string takeText(base::Json& object, std::string_view key) {
    std::string* text = member(object, key).asString();
    if (!text) throw DecodingError::typeMismatch("a string");
    return std::move(*text);
}

std::optional<std::string> takeOptionalText(base::Json& object, std::string_view key) {
    base::Json* found = const_cast<base::Json*>(optionalMember(object, key));
    if (!found || found->isNull()) return std::nullopt;
    std::string* text = found->asString();
    if (!text) throw DecodingError::typeMismatch("a string");
    return std::move(*text);
}

// A member of a line's JSON object as text: absent when missing or null; false when it has
// another kind.
bool takeLabel(base::Json& object, std::string_view key, std::optional<std::string>& out) {
    base::Json* found = object.find(key);
    if (!found || found->isNull()) return true;
    std::string* text = found->asString();
    if (!text) return false;
    out = std::move(*text);
    return true;
}

// The same for a member read without a tree.
bool takeLabel(std::vector<base::FlatJsonMember>& members, std::string_view key, std::optional<std::string>& out) {
    for (base::FlatJsonMember& member : members) {
        if (member.key != key) continue;
        if (member.kind == base::FlatJsonMember::Kind::null) return true;
        if (member.kind != base::FlatJsonMember::Kind::string) return false;
        out = std::move(member.text);
        return true;
    }
    return true;
}

// A line's JSON object as its message and labels: false when the line does not read so. Read
// without a tree when the object is flat, as log lines' objects are.
bool readObjectLine(const std::string& data, std::optional<std::string>& message, LogLabels& labels) {
    auto take = [&](auto& object) {
        return takeLabel(object, "msg", message) && message && takeLabel(object, "job", labels.job) &&
               takeLabel(object, "step", labels.step) && takeLabel(object, "level", labels.level);
    };
    thread_local std::vector<base::FlatJsonMember> members;
    if (base::readFlatJsonObject(data, members)) return take(members);
    thread_local base::JsonParser parser;
    try {
        base::Json object = parser.parse(data);
        return object.asObject() && take(object);
    } catch (const base::JsonError&) {
        return false;
    }
}

}  // namespace

LogPage LogPage::decode(std::span<const std::uint8_t> bytes) {
    thread_local base::JsonParser parser;
    base::Json json;
    try {
        json = parser.parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const base::JsonError& error) {
        throw DecodingError::dataCorrupted(std::string("not valid JSON: ") + error.what());
    }
    LogPage page;
    base::JsonArray* lines = member(json, "lines").asArray();
    if (!lines) throw DecodingError::typeMismatch("an array");
    page.lines.reserve(lines->size());
    for (base::Json& entry : *lines) {
        Line line;
        line.job = takeOptionalText(entry, "job");
        line.at = decodeField<double>(entry, "at");
        line.data = takeText(entry, "data");
        page.lines.push_back(std::move(line));
    }
    page.next = decodeField<std::int64_t>(json, "next");
    page.more = decodeField<bool>(json, "more");
    page.truncated = decodeField<bool>(json, "truncated");
    return page;
}

std::size_t LogLabelPool::Hash::operator()(const LogLabels& labels) const noexcept {
    std::size_t hash = 0;
    for (const auto* text : {&labels.job, &labels.step, &labels.level})
        hash = hash * 1000003 ^ (*text ? std::hash<std::string>()(**text) + 1 : 0);
    return hash;
}

std::shared_ptr<const LogLabels> LogLabelPool::intern(LogLabels labels) {
    auto found = pool_.find(labels);
    if (found != pool_.end()) return found->second;
    auto shared = std::make_shared<const LogLabels>(labels);
    pool_.emplace(std::move(labels), shared);
    return shared;
}

LogLine::LogLine(std::int64_t id, const LogPage::Line& line)
    : LogLine(id, LogPage::Line(line), *std::make_unique<LogLabelPool>()) {}

LogLine::LogLine(std::int64_t id, LogPage::Line&& line, LogLabelPool& pool)
    : id(id), at(dateFromMilliseconds(line.at)) {
    if (line.data.starts_with('{')) {
        LogLabels labels;
        std::optional<std::string> message;
        if (readObjectLine(line.data, message, labels)) {
            if (!labels.job) labels.job = std::move(line.job);
            text = std::move(*message);
            labels_ = pool.intern(std::move(labels));
            return;
        }
    }
    text = std::move(line.data);
    labels_ = pool.intern(LogLabels{std::move(line.job), std::nullopt, std::nullopt});
}

}  // namespace vexo::conveyor

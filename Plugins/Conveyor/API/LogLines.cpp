// Log pages and the reading of a page line as a log line.

#include "API/LogLines.h"

#include "API/Workflows.h"

#include "Base/JsonParser.h"

#include <functional>

namespace vexo::conveyor {

namespace {

// The object's member as text: absent when missing or null; false when it has another kind.
bool readText(const base::Json& object, std::string_view key, std::optional<std::string>& out) {
    const base::Json* member = object.find(key);
    if (!member || member->isNull()) return true;
    const std::string* text = member->asString();
    if (!text) return false;
    out = *text;
    return true;
}

}  // namespace

void fromJSON(const base::Json& json, LogPage::Line& out) {
    out.job = decodeOptionalField<std::string>(json, "job");
    out.at = decodeField<double>(json, "at");
    out.data = decodeField<std::string>(json, "data");
}

void fromJSON(const base::Json& json, LogPage& out) {
    out.lines = decodeField<std::vector<LogPage::Line>>(json, "lines");
    out.next = decodeField<std::int64_t>(json, "next");
    out.more = decodeField<bool>(json, "more");
    out.truncated = decodeField<bool>(json, "truncated");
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

LogLine::LogLine(std::int64_t id, const LogPage::Line& line) : LogLine(id, line, *std::make_unique<LogLabelPool>()) {}

LogLine::LogLine(std::int64_t id, const LogPage::Line& line, LogLabelPool& pool)
    : id(id), at(dateFromMilliseconds(line.at)) {
    if (line.data.starts_with('{')) {
        thread_local base::JsonParser parser;
        try {
            base::Json object = parser.parse(line.data);
            LogLabels labels;
            std::optional<std::string> message;
            if (object.asObject() && readText(object, "msg", message) && message &&
                readText(object, "job", labels.job) && readText(object, "step", labels.step) &&
                readText(object, "level", labels.level)) {
                if (!labels.job) labels.job = line.job;
                text = std::move(*message);
                labels_ = pool.intern(std::move(labels));
                return;
            }
        } catch (const base::JsonError&) {
        }
    }
    text = line.data;
    labels_ = pool.intern(LogLabels{line.job, std::nullopt, std::nullopt});
}

}  // namespace vexo::conveyor

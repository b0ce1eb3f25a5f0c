// The reading of a page line as a log line, and the store of log lines' texts.

#include "API/LogLines.h"

#include "API/ByteArena.h"
#include "API/Workflows.h"

#include "Base/JsonFlatObject.h"
#include "Base/JsonParser.h"

#include <cstring>
#include <functional>
#include <unordered_set>

namespace vexo::conveyor {

namespace {

// A line's labels as read, before the store keeps them.
struct LabelViews {
    std::optional<std::string_view> job;
    std::optional<std::string_view> step;
    std::optional<std::string_view> level;
};

LabelViews views(const LogLabels& labels) {
    auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
        if (!text) return std::nullopt;
        return std::string_view(*text);
    };
    return {view(labels.job), view(labels.step), view(labels.level)};
}

struct LabelsHash {
    using is_transparent = void;
    std::size_t operator()(const LabelViews& labels) const noexcept {
        std::size_t hash = 0;
        for (const auto* text : {&labels.job, &labels.step, &labels.level})
            hash = hash * 1000003 ^ (*text ? std::hash<std::string_view>()(**text) + 1 : 0);
        return hash;
    }
    std::size_t operator()(const LogLabels& labels) const noexcept { return (*this)(views(labels)); }
};

struct LabelsEqual {
    using is_transparent = void;
    static bool same(const LabelViews& a, const LabelViews& b) {
        return a.job == b.job && a.step == b.step && a.level == b.level;
    }
    bool operator()(const LogLabels& a, const LogLabels& b) const { return a == b; }
    bool operator()(const LabelViews& a, const LogLabels& b) const { return same(a, views(b)); }
    bool operator()(const LogLabels& a, const LabelViews& b) const { return same(views(a), b); }
};

// What a line's JSON object gives: its message and labels, views into the object as read.
using ObjectLineSink = std::function<void(std::string_view message, const LabelViews& labels)>;

struct Found {
    bool absent = true;                    // missing or null
    std::optional<std::string_view> text;  // when a string
};

// A member of the object as a label: absent when missing or null; false when of another kind.
bool label(const Found& found, std::optional<std::string_view>& out) {
    if (found.absent) return true;
    if (!found.text) return false;
    out = found.text;
    return true;
}

template <class Find>
bool readParts(Find find, const ObjectLineSink& sink) {
    const Found message = find("msg");
    if (!message.text) return false;
    LabelViews labels;
    if (!label(find("job"), labels.job) || !label(find("step"), labels.step) || !label(find("level"), labels.level))
        return false;
    sink(*message.text, labels);
    return true;
}

// A line's JSON object as its message and labels, handed to `sink` while they are readable:
// false when the line does not read so. Read without a tree when the object is flat, as log
// lines' objects are.
bool readObjectLine(std::string_view data, const ObjectLineSink& sink) {
    thread_local std::vector<base::FlatJsonMember> members;
    if (base::readFlatJsonObject(data, members)) {
        return readParts(
            [&](std::string_view key) {
                Found found;
                for (const base::FlatJsonMember& member : members) {
                    if (member.key != key) continue;
                    found.absent = member.kind == base::FlatJsonMember::Kind::null;
                    if (member.kind == base::FlatJsonMember::Kind::string) found.text = member.text;
                    break;
                }
                return found;
            },
            sink);
    }
    thread_local base::JsonParser parser;
    base::Json object;
    try {
        object = parser.parse(data);
    } catch (const base::JsonError&) {
        return false;
    }
    if (!object.asObject()) return false;
    return readParts(
        [&](std::string_view key) {
            Found found;
            const base::Json* member = object.find(key);
            found.absent = !member || member->isNull();
            if (const std::string* text = member ? member->asString() : nullptr) found.text = *text;
            return found;
        },
        sink);
}

}  // namespace

struct LogLineStore::Storage {
    ByteArena records;
    std::unordered_set<LogLabels, LabelsHash, LabelsEqual> labels;

    // One set of labels per distinct value; the set's elements stay where they are.
    const LogLabels* intern(const LabelViews& views) {
        auto found = labels.find(views);
        if (found != labels.end()) return &*found;
        auto text = [](const std::optional<std::string_view>& view) -> std::optional<std::string> {
            if (!view) return std::nullopt;
            return std::string(*view);
        };
        return &*labels.insert(LogLabels{text(views.job), text(views.step), text(views.level)}).first;
    }
};

LogLineStore::LogLineStore() : storage_(std::make_shared<Storage>()) {}

std::size_t LogLineStore::labelSets() const { return storage_->labels.size(); }

LogLine::LogLine(std::int64_t id, const LogPage::Line& line) : LogLine(id, line, *std::make_unique<LogLineStore>()) {}

// A record: the labels' address, the text's size in seven-bit groups (one byte for a line under
// 128 bytes), the text.
namespace {
constexpr std::size_t labelsAt = 0;
constexpr std::size_t sizeAt = sizeof(const LogLabels*);
constexpr std::size_t largestSize = (sizeof(std::size_t) * 8 + 6) / 7;

std::size_t sizeBytes(std::size_t size) {
    std::size_t bytes = 1;
    while (size >>= 7) ++bytes;
    return bytes;
}
}  // namespace

LogLine::LogLine(std::int64_t id, const LogPage::Line& line, LogLineStore& store)
    : id(id), at(dateFromMilliseconds(line.at)), store_(store.storage_) {
    LogLineStore::Storage& storage = *store.storage_;
    auto keep = [&](std::string_view text, const LabelViews& labels) {
        const LogLabels* interned = storage.intern(labels);
        const std::size_t textAt = sizeAt + sizeBytes(text.size());
        char* record = storage.records.take(textAt + text.size());
        std::memcpy(record + labelsAt, &interned, sizeof interned);
        char* at = record + sizeAt;
        std::size_t size = text.size();
        for (; size >= 0x80; size >>= 7) *at++ = static_cast<char>(0x80 | (size & 0x7f));
        *at = static_cast<char>(size);
        std::memcpy(record + textAt, text.data(), text.size());
        record_ = record;
    };
    const bool read = line.data.starts_with('{') && readObjectLine(line.data, [&](std::string_view message, LabelViews labels) {
                          if (!labels.job) labels.job = line.job;
                          keep(message, labels);
                      });
    if (!read) keep(line.data, {line.job, std::nullopt, std::nullopt});
}

std::string_view LogLine::text() const {
    std::size_t size = 0;
    const char* at = record_ + sizeAt;
    for (std::size_t shift = 0; shift < 7 * largestSize; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        size |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (byte < 0x80) break;
    }
    return {at, size};
}

// Records lie back to back, unaligned: the address is read by copying.

const LogLabels& LogLine::labels() const {
    const LogLabels* labels = nullptr;
    std::memcpy(&labels, record_ + labelsAt, sizeof labels);
    return *labels;
}

}  // namespace vexo::conveyor

#pragma once

// A run's log as the service pages it (`LogPage`: lines after a cursor, the next cursor, whether
// more lines are ready now and whether older ones were dropped) and a line as the log view shows
// it (`LogLine`): a line whose data is a JSON object with a text "msg" gives that text with the
// object's job, step and level; any other line is its data as it stands. A line that cannot be
// read so is never an error.
//
// Lines share their job, step and level texts through a `LogLabelPool`, so a long log holds each
// distinct set once. Plain values, any thread; a pool on one thread at a time.

#include "Base/Dates.h"
#include "Kit/Coding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexo::conveyor {

struct LogPage {
    struct Line {
        std::optional<std::string> job;
        double at = 0;  // milliseconds since 1970
        std::string data;
        friend bool operator==(const Line&, const Line&) = default;
    };

    std::vector<Line> lines;
    std::int64_t next = 0;   // the cursor of the following request
    bool more = false;       // further lines are ready now
    bool truncated = false;  // lines older than this page are gone

    // An answer's bytes as a page: a required member that is missing, null or of another type
    // throws DecodingError. Texts are moved out of the parsed answer, never copied.
    static LogPage decode(std::span<const std::uint8_t> bytes);

    friend bool operator==(const LogPage&, const LogPage&) = default;
};

struct LogLabels {
    std::optional<std::string> job;
    std::optional<std::string> step;
    std::optional<std::string> level;
    friend bool operator==(const LogLabels&, const LogLabels&) = default;
};

// Hands out one shared LogLabels per distinct value.
class LogLabelPool {
public:
    std::shared_ptr<const LogLabels> intern(LogLabels labels);
    std::size_t size() const { return pool_.size(); }

private:
    struct Hash {
        std::size_t operator()(const LogLabels& labels) const noexcept;
    };
    std::unordered_map<LogLabels, std::shared_ptr<const LogLabels>, Hash> pool_;
};

struct LogLine {
    std::int64_t id = 0;
    base::Date at;
    std::string text;

    // Built from a page line; `id` is the caller's (the line's place in its log).
    LogLine(std::int64_t id, LogPage::Line&& line, LogLabelPool& pool);
    LogLine(std::int64_t id, const LogPage::Line& line, LogLabelPool& pool) : LogLine(id, LogPage::Line(line), pool) {}
    LogLine(std::int64_t id, const LogPage::Line& line);

    const std::optional<std::string>& job() const { return labels_->job; }
    const std::optional<std::string>& step() const { return labels_->step; }
    const std::optional<std::string>& level() const { return labels_->level; }

    friend bool operator==(const LogLine& a, const LogLine& b) {
        return a.id == b.id && a.at == b.at && a.text == b.text &&
               (a.labels_ == b.labels_ || *a.labels_ == *b.labels_);
    }

private:
    std::shared_ptr<const LogLabels> labels_;
};

}  // namespace vexo::conveyor

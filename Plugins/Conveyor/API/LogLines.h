#pragma once

// A log line as the log view shows it (`LogLine`): a line whose data is a JSON object with a text
// "msg" gives that text with the object's job, step and level; any other line is its data as it
// stands. A line that cannot be read so is never an error.
//
// A log keeps its lines' texts in a `LogLineStore`: each distinct set of job, step and level once,
// and each line's message with a reference to its set back to back in large blocks, so a held
// line is five words. A line keeps its store alive and never changes. Lines are plain values for
// any thread; a store takes new lines on one thread at a time.

#include "API/LogPage.h"

#include "Base/Dates.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::conveyor {

struct LogLabels {
    std::optional<std::string> job;
    std::optional<std::string> step;
    std::optional<std::string> level;
    friend bool operator==(const LogLabels&, const LogLabels&) = default;
};

class LogLineStore {
public:
    LogLineStore();
    // The distinct sets of labels held.
    std::size_t labelSets() const;

private:
    friend struct LogLine;
    struct Storage;
    std::shared_ptr<Storage> storage_;
};

struct LogLine {
    std::int64_t id = 0;
    base::Date at;

    // Built from a page line, its texts kept in `store`; `id` is the caller's (the line's place
    // in its log).
    LogLine(std::int64_t id, const LogPage::Line& line, LogLineStore& store);
    // The same with a store of its own.
    LogLine(std::int64_t id, const LogPage::Line& line);

    std::string_view text() const;
    const std::optional<std::string>& job() const { return labels().job; }
    const std::optional<std::string>& step() const { return labels().step; }
    const std::optional<std::string>& level() const { return labels().level; }

    friend bool operator==(const LogLine& a, const LogLine& b) {
        return a.id == b.id && a.at == b.at && a.text() == b.text() &&
               (&a.labels() == &b.labels() || a.labels() == b.labels());
    }

private:
    const LogLabels& labels() const;

    std::shared_ptr<const LogLineStore::Storage> store_;  // holds the record
    const char* record_ = nullptr;                        // the labels' address, the text's size, the text
};

}  // namespace vexo::conveyor

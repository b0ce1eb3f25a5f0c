#pragma once

// The summary of one agent thread's transcript that the details panel shows: model, version,
// branch, folder, permission mode, times, prompts, tools, tokens, cost, changed lines, files,
// pictures, links and tasks. A plain value made by the transcript fold; copies are independent.

#include "Base/Dates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::dossier {

using base::Date;

// The time of a file change that carried no timestamp: before every real time.
inline constexpr Date distantPast = Date::min();

struct Transcript {
    struct Tool {
        std::string name;  // "?" for a call that named none
        std::int64_t count = 0;
        friend bool operator==(const Tool&, const Tool&) = default;
    };

    // Identity: `path`, exactly as the tool call gave it.
    struct File {
        std::string path;
        std::int64_t edits = 0;
        bool wrote = false;  // at least one whole-file write
        Date last = distantPast;
        friend bool operator==(const File&, const File&) = default;
    };

    // Identity: `url`.
    struct Link {
        enum class Kind { pr, issue, artifact, local, web };
        std::string url;
        std::string label;
        Kind kind = Kind::web;
        friend bool operator==(const Link&, const Link&) = default;
    };

    // Identity: `id`.
    struct Task {
        std::string id;
        std::string subject;
        std::string status;
        friend bool operator==(const Task&, const Task&) = default;
    };

    std::optional<std::string> model;
    std::optional<std::string> version;
    std::optional<std::string> branch;
    std::optional<std::string> cwd;
    std::optional<std::string> permissionMode;
    std::optional<Date> started;
    std::optional<Date> updated;
    std::int64_t prompts = 0;
    std::int64_t toolCalls = 0;
    std::vector<Tool> tools;  // most calls first, equal counts by name
    std::int64_t inputTokens = 0;  // cache-creation tokens included
    std::int64_t outputTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::optional<double> costUSD;
    std::optional<std::int64_t> linesAdded;
    std::optional<std::int64_t> linesRemoved;
    std::vector<File> files;          // latest change first
    std::vector<std::string> images;  // latest sighting first
    std::vector<Link> links;          // the link first seen last comes first
    std::vector<Task> tasks;          // in order of creation, deleted ones left out

    friend bool operator==(const Transcript&, const Transcript&) = default;
};

}  // namespace vexo::dossier

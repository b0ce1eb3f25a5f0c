#pragma once

// Reads the newest records of a JSON-lines file from its end backwards, in windows that double in
// size, handing each record to a visitor newest first until it has what it needs; or reads only
// the records at the head of a file. For transcripts that grow to many megabytes while an agent
// writes, of which a caller needs the latest state or the first records only.
//
// A record is a line that parses as a JSON object; lines that do not (a half-written last line,
// arrays, numbers, broken text) are skipped. A line longer than the line reader's whole line is
// condensed as the line reader condenses it (its long texts cut, its base64 data left out), and
// one that is mostly structure (a huge array of numbers) is skipped. Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace vexo::base {
class Json;
}

namespace vexo::transcripts::JSONLTail {

// Answers true to stop the reading.
using Visitor = std::function<bool(const base::Json& record)>;

struct Windows {
    std::uint64_t start = 262144;    // the first window read from the end
    std::uint64_t limit = 33554432;  // once this much has been read from the end, no further window
};

// Visits the records from the last to the first. True when the visitor asked to stop; false when
// the records ran out, the limit was reached or the file could not be read.
bool scan(const std::filesystem::path& path, const Visitor& visit, Windows windows = {});

// Visits the records of the first `bytes` bytes in file order until the visitor answers true. A
// last line that the byte count may have cut is left out.
void head(const std::filesystem::path& path, const Visitor& visit, std::size_t bytes = 65536);

}  // namespace vexo::transcripts::JSONLTail

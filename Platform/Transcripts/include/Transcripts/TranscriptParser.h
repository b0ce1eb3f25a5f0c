#pragma once

// The protocol of a transcript parser: it takes the records of one transcript (each line decoded
// into a JSON object) one at a time, in file order, and updates a Log. A parser may remember what
// earlier records said, so a reader that starts a transcript over starts from a fresh clone of an
// untouched parser. Used on one thread at a time.

#include <memory>

namespace vexo::base {
class Json;
}

namespace vexo::transcripts {

class Log;

class TranscriptParser {
public:
    virtual ~TranscriptParser();
    // Never fails: a record or key the parser does not read changes nothing.
    virtual void feed(const base::Json& record, Log& log) = 0;
    // A copy of this parser in its present state.
    virtual std::unique_ptr<TranscriptParser> clone() const = 0;
};

}  // namespace vexo::transcripts

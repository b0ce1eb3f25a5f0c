#pragma once

// JSON lines: one JSON value per line, each parsed on its own, so a bad line (or a last line cut
// off by a writer still at work) costs that line only. Lines end at "\n"; a "\r" before it is
// white space. Blank lines are skipped.
//
//     JsonLineReader lines(fileBytes);
//     while (lines.next()) {
//         if (!lines.line().starts_with(R"({"type":"user")")) continue;  // cheap filters first
//         if (std::optional<Json> record = lines.tryParse()) use(*record);
//     }
//
// The reader borrows the text (and the parser when given one); both must outlive it. Use a
// reader on one thread at a time.

#include "Base/Json.h"
#include "Base/JsonParser.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace vexo::base {

class JsonLineReader {
public:
    // `slack` as for JsonParser::parse: readable bytes after the end of `text`.
    explicit JsonLineReader(std::string_view text, std::size_t slack = 0);
    JsonLineReader(JsonParser& parser, std::string_view text, std::size_t slack = 0);

    JsonLineReader(const JsonLineReader&) = delete;
    JsonLineReader& operator=(const JsonLineReader&) = delete;

    // Moves to the next line that is not blank; false at the end of the text.
    bool next() noexcept;

    std::string_view line() const noexcept { return line_; }  // without its "\n"
    std::size_t offset() const noexcept { return offset_; }   // of the line's first byte in the text
    std::size_t lineNumber() const noexcept { return lineNumber_; }  // 1-based, blank lines counted

    // Parses the current line. Throws JsonError with a position counted from the start of the
    // whole text.
    Json parse();
    // The same, giving nothing for a line that is not JSON.
    std::optional<Json> tryParse();

private:
    Json parseLine();

    std::optional<JsonParser> ownParser_;
    JsonParser* parser_;
    std::string_view text_;
    std::size_t slack_;
    std::size_t next_ = 0;
    std::string_view line_;
    std::size_t offset_ = 0;
    std::size_t lineNumber_ = 0;
};

}  // namespace vexo::base

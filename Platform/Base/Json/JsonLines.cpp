// Reading JSON lines: splitting at line feeds and parsing each line on its own.

#include "Base/JsonLines.h"

#include <cstring>

namespace vexo::base {

namespace {

bool isBlank(std::string_view line) {
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    return true;
}

}  // namespace

JsonLineReader::JsonLineReader(std::string_view text, std::size_t slack)
    : ownParser_(std::in_place), parser_(&*ownParser_), text_(text), slack_(slack) {}

JsonLineReader::JsonLineReader(JsonParser& parser, std::string_view text, std::size_t slack)
    : parser_(&parser), text_(text), slack_(slack) {}

bool JsonLineReader::next() noexcept {
    while (next_ < text_.size()) {
        const char* start = text_.data() + next_;
        const void* newline = std::memchr(start, '\n', text_.size() - next_);
        std::size_t length = newline ? static_cast<const char*>(newline) - start : text_.size() - next_;
        offset_ = next_;
        line_ = std::string_view(start, length);
        next_ += length + (newline ? 1 : 0);
        ++lineNumber_;
        if (!isBlank(line_)) return true;
    }
    line_ = {};
    return false;
}

Json JsonLineReader::parse() {
    try {
        return parseLine();
    } catch (const JsonError& error) {
        throw JsonError(offset_ + error.position(), error.reason());
    }
}

std::optional<Json> JsonLineReader::tryParse() {
    try {
        return parseLine();
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

Json JsonLineReader::parseLine() {
    // Whatever follows the line in the text (and the text's own slack) is readable padding,
    // so only lines near the end of the text are copied.
    return parser_->parse(line_, text_.size() - (offset_ + line_.size()) + slack_);
}

}  // namespace vexo::base

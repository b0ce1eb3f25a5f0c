#pragma once

// Reading JSON text into a `Json` tree. Strict: one JSON value, UTF-8, no byte-order mark, no
// trailing commas or comments, nesting at most 1024 deep. A bad text throws `JsonError`.
//
// A `JsonParser` keeps its buffers between parses, so reading many small documents allocates
// nothing beyond the trees (after a text over 16 MiB it gives its large buffers back). One
// parser per thread; the trees it returns are independent of it.

#include "Base/Json.h"
#include "Base/JsonError.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vexo::base {

// The parser reads up to this many bytes past the end of a text (it never uses their content).
// A caller that can vouch for them passes `slack`; otherwise the text is copied once into the
// parser's own padded buffer.
inline constexpr std::size_t kJsonPadding = 64;

// The readable bytes after the text of a std::string (its spare capacity, which parsing never
// writes), so `parser.parse(s, jsonSlack(s))` parses in place after `s.reserve(n + kJsonPadding)`.
inline std::size_t jsonSlack(const std::string& text) noexcept { return text.capacity() - text.size(); }

class JsonParser {
public:
    JsonParser();
    ~JsonParser();
    JsonParser(JsonParser&&) noexcept;
    JsonParser& operator=(JsonParser&&) noexcept;

    // Parses one JSON text. `slack` is how many readable bytes follow `text` in memory; with at
    // least kJsonPadding the text is parsed where it lies. Throws JsonError.
    Json parse(std::string_view text, std::size_t slack = 0);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One-off parse with a parser of its own; prefer a JsonParser for many documents.
Json parseJson(std::string_view text, std::size_t slack = 0);

}  // namespace vexo::base

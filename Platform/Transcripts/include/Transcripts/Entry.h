#pragma once

// The items of a parsed transcript: `Entry` (a prompt, a reply, visible reasoning, a tool call or a
// notice), `Tool` (one call with its result once known) and `Picture` (an image sent with a
// prompt, measured from its header). Plain values, any thread; a copied picture shares its bytes.

#include "Base/Dates.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexo::transcripts {

struct Picture {
    // The encoded image (PNG, JPEG, GIF, WebP ...) as it came; absent when there were no bytes.
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    int width = 0;   // as displayed, after the image's orientation; 0 when unknown
    int height = 0;

    Picture() = default;
    // Keeps the bytes and measures them from their header; bytes that are no image measure 0 by 0.
    explicit Picture(std::optional<std::vector<std::uint8_t>> bytes);
    // A "data:" URL whose header ends in ";base64" and whose payload is strict base64; nothing for
    // anything else. The media type is not checked.
    static std::optional<Picture> fromDataURL(std::string_view url);

    // Equal bytes (or both absent) and equal sizes.
    friend bool operator==(const Picture& a, const Picture& b);
};

struct Tool {
    std::string name;  // as the agent wrote it; "?" when the record named none
    std::string summary;
    std::string input;                  // pretty JSON or raw text, cut at 6000 characters
    std::optional<std::string> result;  // absent while the call runs; cut at 6000 characters
    bool failed = false;
    std::optional<std::string> path;     // the file the call reads or writes
    std::optional<std::string> command;  // the shell command it runs

    friend bool operator==(const Tool&, const Tool&) = default;
};

struct Entry {
    struct User {
        std::string text;  // may be empty when pictures came
        std::vector<Picture> images;
        friend bool operator==(const User&, const User&) = default;
    };
    struct Assistant {
        std::string text;  // markdown
        friend bool operator==(const Assistant&, const Assistant&) = default;
    };
    struct Thinking {
        std::string text;
        friend bool operator==(const Thinking&, const Thinking&) = default;
    };
    struct Event {
        std::string text;  // "Stopped", "Interrupted", a slash command ...
        friend bool operator==(const Event&, const Event&) = default;
    };
    // In this order: user, assistant, thinking, tool, event.
    using Kind = std::variant<User, Assistant, Thinking, Tool, Event>;

    std::string id;
    Kind kind;
    std::optional<base::Date> at;  // absent when the record had no readable time

    const User* user() const { return std::get_if<User>(&kind); }
    const Assistant* assistant() const { return std::get_if<Assistant>(&kind); }
    const Thinking* thinking() const { return std::get_if<Thinking>(&kind); }
    const Tool* tool() const { return std::get_if<Tool>(&kind); }
    const Event* event() const { return std::get_if<Event>(&kind); }

    friend bool operator==(const Entry&, const Entry&) = default;
};

}  // namespace vexo::transcripts

#pragma once

// The agent settings a thread runs with (permission mode, model, reasoning effort), the tables of
// the values the chat offers, and the settings' JSON form. A plain value, any thread.

#include "Base/Json.h"

#include <array>
#include <string>
#include <string_view>

namespace vexo::parley {

struct ChatSettings {
    struct Choice {
        std::string_view id;
        std::string_view title;
        std::string_view symbol;  // empty for tables without symbols
    };
    static const std::array<Choice, 4> modes;
    static const std::array<Choice, 3> models;
    static const std::array<Choice, 5> efforts;

    std::string permissionMode = "default";
    std::string model = "opus";
    std::string effort = "medium";

    // The mode's title; an id outside the table shows as itself.
    std::string modeTitle() const;
    // The mode's symbol; "hand.raised" for an id outside the table.
    std::string modeSymbol() const;
    // The model's title; an id outside the table capitalised ("gpt" shows as "Gpt").
    std::string modelTitle() const;
    std::string effortTitle() const;

    friend bool operator==(const ChatSettings&, const ChatSettings&) = default;
};

// {"permissionMode", "model", "effort"}, all required texts.
base::Json toJSON(const ChatSettings& settings);
void fromJSON(const base::Json& json, ChatSettings& out);

}  // namespace vexo::parley

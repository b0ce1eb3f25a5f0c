#pragma once

// What the chat plug-in keeps about one thread (`ChatMeta`), stored under "meta" with the records of
// every thread, and its JSON form: optional fields left out when absent, the date as seconds since
// 2001. A plain value, any thread.

#include "Store/ChatSettings.h"

#include "Base/Dates.h"
#include "Base/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace vexo::parley {

struct ChatMeta {
    // A date long past that every stored form and date computation holds: the creation date of
    // records made for threads found rather than started here, which are pruned first.
    static constexpr base::Date distantPast{std::chrono::seconds(-5'364'662'400)};  // 1800-01-01

    std::string folder;
    std::optional<std::string> title;  // the person's own title
    base::Date created;                // the distant past for a record made later for a thread found
    ChatSettings settings;             // what the thread's next session starts with
    std::optional<ChatSettings> running;  // what the last session the plug-in started ran with
    std::vector<std::string> attachments;  // picture paths sent, each once, in order of first use
    std::optional<std::string> prompt;     // the text the thread was started with
    std::optional<std::vector<std::string>> stopped;

    friend bool operator==(const ChatMeta&, const ChatMeta&) = default;
};

base::Json toJSON(const ChatMeta& meta);
void fromJSON(const base::Json& json, ChatMeta& out);

}  // namespace vexo::parley

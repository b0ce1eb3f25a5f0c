#pragma once

// What the chat page shows: a thread, or the form that starts a new thread in a folder. A plain
// value, any thread.

#include <optional>
#include <string>
#include <variant>

namespace vexo::parley {

struct ChatRoute {
    struct New {
        std::optional<std::string> folder;
        friend bool operator==(const New&, const New&) = default;
    };
    struct Thread {
        std::string id;
        friend bool operator==(const Thread&, const Thread&) = default;
    };

    std::variant<New, Thread> value = New{};

    static ChatRoute newThread(std::optional<std::string> folder = std::nullopt) { return ChatRoute{New{std::move(folder)}}; }
    static ChatRoute thread(std::string id) { return ChatRoute{Thread{std::move(id)}}; }

    // "thread/" and the id as it is; "new"; or "new?folder=" and the folder encoded for a URL query.
    std::string string() const;
    // The thread of a thread route.
    std::optional<std::string> threadID() const;

    friend bool operator==(const ChatRoute&, const ChatRoute&) = default;
};

}  // namespace vexo::parley

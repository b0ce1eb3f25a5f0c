#pragma once

// A client connection to a core session's server: requests out, replies and notices in, one
// JSON object per line. Blocking, with a deadline on every wait. Used by the command-line verbs
// and by tests; one thread at a time.

#include "CorePaths.h"
#include "UniqueFd.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::core {

class CoreClient {
public:
    static constexpr std::chrono::milliseconds kReplyTimeout{10'000};

    // Connects to the session's server; nothing when no server of this user answers there.
    static std::optional<CoreClient> connect(const CorePaths& paths);

    // Sends a request and waits for its reply, keeping notices that arrive meanwhile for
    // nextNotice. Returns the result; throws CoreFailure for an error reply, a lost connection or
    // no reply in time.
    base::Json call(std::string_view method, base::Json params = base::Json::object(),
                    std::chrono::milliseconds timeout = kReplyTimeout);

    // The next notice (a message without an id), waiting at most `timeout`; nothing when none
    // came. Throws CoreFailure when the connection is lost.
    std::optional<base::Json> nextNotice(std::chrono::milliseconds timeout);

    // Sends one raw line (a line feed is added).
    void sendLine(std::string_view line);
    // The next raw line, waiting at most `timeout`; nothing when none came. Throws CoreFailure
    // when the connection is lost.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    int fd() const noexcept { return fd_.get(); }

private:
    explicit CoreClient(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
    std::string input_;
    std::deque<base::Json> notices_;
    base::JsonParser parser_;
    std::int64_t nextId_ = 1;
};

}  // namespace vexo::core

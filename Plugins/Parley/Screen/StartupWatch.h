#pragma once

// What an agent waits on (`Waiting`: a prompt read off its screen, or something the screen shows
// that no prompt explains), and the watch over a session's start (`StartupWatch`): when it began and
// how long the transcript was then, so that a start that hangs for 90 seconds without output turns
// into a waiting state that sends the user to the terminal. Plain values, main thread.

#include "Transcripts/ScreenPrompt.h"

#include "Base/Dates.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace vexo::parley {

using transcripts::ScreenPrompt;

struct Waiting {
    struct Unknown {
        std::string text;  // the screen's tail, or a message
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };

    std::variant<ScreenPrompt, Unknown> value;

    static Waiting prompt(ScreenPrompt prompt) { return Waiting{std::move(prompt)}; }
    static Waiting unknown(std::string text) { return Waiting{Unknown{std::move(text)}}; }

    friend bool operator==(const Waiting&, const Waiting&) = default;
};

struct StartupWatch {
    static constexpr std::chrono::seconds timeout{90};

    std::optional<base::Date> since;  // when the watched start began; absent when none is watched
    std::size_t baseline = 0;         // transcript entries when it began

    // The transcript grew past the baseline: the start is over.
    void progress(std::size_t entries);
    // What the agent waits on, given its screen: the bypass warning, a prompt or the screen's tail
    // of a blocked session, or the tail after the timeout.
    std::optional<Waiting> waiting(std::string_view screen, bool blocked, base::Date now) const;

    friend bool operator==(const StartupWatch&, const StartupWatch&) = default;
};

}  // namespace vexo::parley

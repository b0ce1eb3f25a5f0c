// The startup watch: disarmed by transcript growth, turning a hung start into a waiting state.

#include "Screen/StartupWatch.h"

namespace vexo::parley {

// Works out what a session waits on from its screen, in falling priority: the bypass warning, then
// a blocked session's prompt or tail, then a start that hangs. Growth past the baseline clears
// `since`, which switches off the last case alone.
void StartupWatch::progress(std::size_t entries) {
    if (entries > baseline) since.reset();
}

std::optional<Waiting> StartupWatch::waiting(std::string_view screen, bool blocked, base::Date now) const {
    if (std::optional<ScreenPrompt> warning = ScreenPrompt::bypass(screen)) return Waiting::prompt(std::move(*warning));
    if (blocked) {
        if (std::optional<ScreenPrompt> prompt = ScreenPrompt::parse(screen)) return Waiting::prompt(std::move(*prompt));
        return Waiting::unknown(ScreenPrompt::tail(screen));
    }
    // Exactly 90 seconds already counts, and an absent `since` never times out.
    if (since && now - *since >= timeout) {
        std::string tail = ScreenPrompt::tail(screen);
        if (tail.empty()) tail = "Claude has not produced any output yet. Open the terminal to check its startup.";
        return Waiting::unknown(std::move(tail));
    }
    return std::nullopt;
}

}  // namespace vexo::parley

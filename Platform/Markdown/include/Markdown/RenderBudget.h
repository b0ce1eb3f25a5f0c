#pragma once

// How much of one document a markdown render may take: the bytes of source it reads and the time
// it runs, and a stop a newer render of the same view can ask for. Every renderer of markdown
// (the preview's pages and the replies' blocks) reads its source through one, so a file or a reply
// of any size and shape ends within the budget and shows the part it had time for, followed by
// `budgetNote`. One budget belongs to one render, on the thread that renders.

#include "Runtime/Clock.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <string_view>

namespace vexo::markdown {

// What a render that ran out of its budget shows after the part it rendered.
inline constexpr std::string_view budgetNote = "This file is too long to show whole; showing its first part.";

struct RenderLimits {
    std::size_t bytes = 4 << 20;           // of source read
    std::chrono::milliseconds time{2000};  // from the budget's making
};

class RenderBudget {
public:
    // Without a clock the time is the processor time of the thread that makes the budget (and
    // renders): the work done, which a busy machine does not stretch.
    explicit RenderBudget(RenderLimits limits = {}, std::shared_ptr<rt::Clock> clock = nullptr, std::stop_token stop = {});

    // The part of `text` a render may read: all of it within the byte limit, else its lines that
    // end within the limit (a single longer line is cut at a character's boundary).
    std::string_view admitted(std::string_view text);
    // Whether the render must stop now: its time is up or a newer render asked it to. Once spent,
    // it stays spent.
    bool spent();
    // Whether anything of the source was left out: the text was cut or the render stopped early.
    bool cut() const { return cut_; }

private:
    RenderLimits limits_;
    std::shared_ptr<rt::Clock> clock_;
    std::stop_token stop_;
    rt::Clock::MonotonicTime deadline_;
    std::chrono::nanoseconds workDeadline_{};
    bool stopped_ = false;
    bool cut_ = false;
};

}  // namespace vexo::markdown

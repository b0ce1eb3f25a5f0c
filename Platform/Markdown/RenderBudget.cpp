// The render budget: cutting the source at the byte limit and watching the time and the stop.

#include "Markdown/RenderBudget.h"

#include <utility>

namespace vexo::markdown {

RenderBudget::RenderBudget(RenderLimits limits, std::shared_ptr<rt::Clock> clock, std::stop_token stop)
    : limits_(limits), clock_(std::move(clock)), stop_(std::move(stop)) {
    if (clock_) deadline_ = clock_->monotonicNow() + limits_.time;
    else workDeadline_ = rt::threadProcessorTime() + limits_.time;
}

std::string_view RenderBudget::admitted(std::string_view text) {
    if (text.size() <= limits_.bytes) return text;
    cut_ = true;
    std::string_view head = text.substr(0, limits_.bytes);
    if (std::size_t lineEnd = head.rfind('\n'); lineEnd != std::string_view::npos) return head.substr(0, lineEnd);
    // One long line: back off to the first byte of a UTF-8 character.
    std::size_t end = head.size();
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return head.substr(0, end);
}

bool RenderBudget::spent() {
    if (!stopped_ && (stop_.stop_requested() || (clock_ ? clock_->monotonicNow() >= deadline_ : rt::threadProcessorTime() >= workDeadline_))) {
        cut_ = true;
        stopped_ = true;
    }
    return stopped_;
}

}  // namespace vexo::markdown

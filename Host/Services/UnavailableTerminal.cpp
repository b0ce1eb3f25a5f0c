// A terminal that cannot run, reported as an immediate end.

#include "Services/UnavailableTerminal.h"

namespace vexo::host {

UnavailableTerminal::UnavailableTerminal(rt::MainLoop& loop, std::function<void()> log)
    : loop_(loop), log_(std::move(log)) {}

UnavailableTerminal::~UnavailableTerminal() = default;

void UnavailableTerminal::start() {
    if (log_) log_();
    loop_.post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && self->handler_) self->handler_(TerminalEvent{TerminalEvent::Exited{127}});
    });
}

}  // namespace vexo::host

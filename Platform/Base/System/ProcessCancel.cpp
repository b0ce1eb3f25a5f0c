// A cancellation that another thread triggers to end running processes, woken through an eventfd.
#include "Base/Process.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vexo::base {

ProcessCancel::ProcessCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

ProcessCancel::~ProcessCancel() { ::close(fd_); }

// The counter is never read back, so the descriptor stays readable for every run that watches it.
void ProcessCancel::cancel() noexcept {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
}

bool ProcessCancel::cancelled() const noexcept {
    pollfd watch{.fd = fd_, .events = POLLIN, .revents = 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & POLLIN);
}

}  // namespace vexo::base

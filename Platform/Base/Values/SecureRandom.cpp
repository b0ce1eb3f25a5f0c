// Secure random bytes from getrandom(2).

#include "Base/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace vexo::base {

void secureRandomBytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // Blocks only until the kernel's pool is first initialised, never returns weak bytes.
        ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "Cannot read secure random bytes");
        }
        filled += static_cast<std::size_t>(got);
    }
}

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    secureRandomBytes(out);
    return out;
}

}  // namespace vexo::base

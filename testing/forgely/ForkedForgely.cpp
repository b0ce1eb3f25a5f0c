// The fake Forgely in a child process: the child sends its origin, then answers until the parent
// closes its end of the hold pipe.

#include "Testing/ForkedForgely.h"

#include "Testing/FakeForgely.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace vexo::testing {

ForkedForgely::ForkedForgely(const std::filesystem::path& root, const std::string& token, const std::string& login) {
    int origin[2];
    int hold[2];
    if (::pipe2(origin, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) std::exit(1);
    child_ = ::fork();
    if (child_ < 0) std::exit(1);
    if (child_ == 0) {
        ::close(origin[0]);
        ::close(hold[1]);
        int status = 0;
        {
            // The inner block destroys the server before _exit, which runs no destructors.
            FakeForgely forgely(root);
            forgely.acceptToken(token, login);
            forgely.keepBodies(false);
            std::string line = forgely.origin() + "\n";
            if (::write(origin[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) status = 1;
            ::close(origin[1]);
            char byte;
            // Blocks until no write end of the hold pipe is open, when read returns 0; that is why
            // the child closed its own copy.
            while (::read(hold[0], &byte, 1) > 0) {
            }
        }
        ::_exit(status);
    }
    ::close(origin[1]);
    ::close(hold[0]);
    char buffer[128] = {};
    ssize_t got = ::read(origin[0], buffer, sizeof buffer - 1);
    ::close(origin[0]);
    // A child that ends without writing gives 0 here, and a lone newline gives 1; neither holds an
    // origin.
    if (got <= 1) std::exit(1);
    origin_.assign(buffer, static_cast<std::size_t>(got - 1));
    stop_ = hold[1];
}

// Closing the pipe must come first, since it ends the child's loop that waitpid waits for.
ForkedForgely::~ForkedForgely() {
    ::close(stop_);
    int status = 0;
    ::waitpid(child_, &status, 0);
}

}  // namespace vexo::testing

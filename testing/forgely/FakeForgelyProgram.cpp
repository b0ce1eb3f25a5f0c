// The fake Forgely as a program of its own, for tests that run the host as a separate process (the
// browser tests): it serves on 127.0.0.1, prints its origin as one line on standard output, and
// runs until SIGTERM or SIGINT, or, when standard input is a pipe or socket, until it closes, so a test
// that dies leaves no server behind. Tests script it over loopback ("/_control/..." paths).
//
//   vexo-fake-forgely FOLDER [--login NAME] [--token SECRET]...

#include "Testing/FakeForgely.h"

#include "Base/UniqueFd.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments.front().starts_with("-")) {
        std::fprintf(stderr, "usage: vexo-fake-forgely FOLDER [--login NAME] [--token SECRET]...\n");
        return 2;
    }
    std::string login = "ada";
    std::vector<std::string> tokens;
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        bool hasValue = at + 1 < arguments.size();
        if (arguments[at] == "--login" && hasValue) {
            login = arguments[++at];
        } else if (arguments[at] == "--token" && hasValue) {
            tokens.push_back(arguments[++at]);
        } else {
            std::fprintf(stderr, "vexo-fake-forgely: unknown argument %s\n", arguments[at].c_str());
            return 2;
        }
    }

    // Blocked before any thread starts, so every thread leaves them to the signalfd.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    vexo::base::UniqueFd signals(::signalfd(-1, &stopping, SFD_CLOEXEC));
    if (!signals) {
        std::perror("vexo-fake-forgely: signalfd");
        return 1;
    }

    try {
        vexo::testing::FakeForgely forgely(arguments.front(), login);
        for (const std::string& token : tokens) forgely.acceptToken(token);
        std::printf("%s\n", forgely.origin().c_str());
        std::fflush(stdout);

        struct stat input {};
        bool watchInput = ::fstat(STDIN_FILENO, &input) == 0 && (S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode));
        for (;;) {
            pollfd waits[2] = {{signals.get(), POLLIN, 0}, {watchInput ? STDIN_FILENO : -1, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                std::perror("vexo-fake-forgely: poll");
                return 1;
            }
            if (waits[0].revents) break;
            if (waits[1].revents) {
                char buffer[256];
                ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vexo-fake-forgely: %s\n", error.what());
        return 1;
    }
    return 0;
}

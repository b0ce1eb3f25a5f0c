#pragma once

// A virtual X server for one test: Xvfb on a display number it picks itself (-displayfd), without
// TCP, with one screen of the given size. DISPLAY names it while the object lives; the server is
// stopped when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vexo::testing {

class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "1920x1080x24") {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for Xvfb");
        std::string fd = std::to_string(pipeEnds[1]);
        std::vector<std::string> words{"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], pipeEnds[1]);  // kept open in the child
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int status = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        if (status != 0) {
            ::close(pipeEnds[0]);
            throw std::runtime_error("cannot start Xvfb");
        }
        std::string number;
        for (;;) {
            pollfd ready{pipeEnds[0], POLLIN, 0};
            if (::poll(&ready, 1, 30000) <= 0) break;  // a loaded machine starts it slowly
            char c;
            if (::read(pipeEnds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(pipeEnds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("Xvfb gave no display number");
        }
        display_ = ":" + number;
        if (const char* before = std::getenv("DISPLAY")) previous_ = before;
        ::setenv("DISPLAY", display_.c_str(), 1);
    }
    ~XvfbServer() {
        if (previous_) ::setenv("DISPLAY", previous_->c_str(), 1);
        else ::unsetenv("DISPLAY");
        stop();
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string display_;
    std::optional<std::string> previous_;
};

}  // namespace vexo::testing

#pragma once

// What tests of git runs share: a main loop on a manual clock that runs one task to its end
// (waiting in real time for the threads it uses), and a stand-in for git that logs its arguments
// and the GIT_ entries of its environment before it runs git; the deploy archive of a folder.

#include "Kit/Git.h"
#include "Testing/FakeHost.h"

#include "Base/UniqueFd.h"

#include "Runtime/Task.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace vexo::testing {

struct TaskLoop {
    FakeHost::Fixture fixture;

    // The task's value, or its exception rethrown; fails when it does not end within `limit`.
    template <class T>
    T finish(rt::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        auto keep = [](rt::Task<T> inner, std::optional<T>& out) -> rt::Task<void> {
            out = co_await std::move(inner);
        };
        rt::spawn(fixture.loop, keep(std::move(task), value), {}, [&](std::exception_ptr failure) {
            error = failure;
            done = true;
        });
        if (!fixture.loop.runUntil([&] { return done; }, limit)) throw std::runtime_error("the task did not end");
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

// Writes a program that logs its argument vector to "<program>.args" and its GIT_ environment to
// "<program>.env", runs `before` in the shell, then runs git with the same arguments.
inline std::string loggingGit(const std::filesystem::path& program, const std::string& before = "") {
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << program.string() << ".args'\n"
           << "env | grep '^GIT_' | sort > '" << program.string() << ".env'\n"
           << before << "\nexec /usr/bin/git \"$@\"\n";
    script.close();
    ::chmod(program.c_str(), 0755);
    return program.string();
}

// The deploy archive of `folder`, written by git into `file` and read back.
inline Data archiveOf(TaskLoop& tasks, const Git& git, const std::string& folder, const std::filesystem::path& file) {
    {
        base::UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!out) throw std::runtime_error("cannot write " + file.string());
        tasks.finish([](const Git& g, std::string f, int into) -> rt::Task<int> {
            rt::Task<void> writing = g.archive(std::move(f), into);
            co_await std::move(writing);
            co_return 0;
        }(git, folder, out.get()));
    }
    std::ifstream in(file, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vexo::testing

// Reading a terminal's foreground process from the kernel and /proc.

#include "Server/ForegroundProcess.h"

#include "Base/FileIO.h"

#include <unistd.h>

#include <system_error>
#include <filesystem>

namespace vexo::core {

namespace {

// Finds the foreground process group and reads its leader, whose pid equals the group's number,
// from /proc. The process may exit between any two reads, so readSmallFile turns a failed read
// into nothing and foregroundProcess decides what it can do without.
std::optional<std::string> readSmallFile(const std::string& path) {
    try {
        return base::readTextFile(path);
    } catch (const base::FileError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<ForegroundProcess> foregroundProcess(int master) {
    pid_t group = ::tcgetpgrp(master);
    if (group <= 0) return std::nullopt;
    std::string folder = "/proc/" + std::to_string(group);
    ForegroundProcess process;
    process.pid = group;
    if (auto commandLine = readSmallFile(folder + "/cmdline")) {
        std::size_t start = 0;
        // The kernel ends each argument with a zero byte: "ls\0-l\0" gives "ls" and "-l", with no
        // empty entry at the end.
        while (start < commandLine->size()) {
            std::size_t end = commandLine->find('\0', start);
            if (end == std::string::npos) end = commandLine->size();
            process.argv.push_back(commandLine->substr(start, end - start));
            start = end + 1;
        }
    }
    auto name = readSmallFile(folder + "/comm");
    // The name is required; the command line and the folder may stay empty.
    if (!name) return std::nullopt;
    if (!name->empty() && name->back() == '\n') name->pop_back();
    process.name = std::move(*name);
    std::error_code error;
    auto cwd = std::filesystem::read_symlink(folder + "/cwd", error);
    if (!error) process.cwd = cwd.native();
    return process;
}

}  // namespace vexo::core
